/*
 * Runs a small HTTP/1.1 server on loopback sockets, over plain TCP or over TLS with certificates
 * generated in memory. The constructor prepares certificates, the CA file and the listening
 * socket, then starts a thread that gives each accepted connection a thread of its own. A
 * connection thread reads a request, records it, asks the current handler for a response and
 * writes that out, repeating while the connection stays open. The threads share the handler, the
 * request list and the hold state under one mutex. An atomic stop flag, checked between short
 * polls, lets the destructor join them all.
 */
#include "LoopbackHttpServer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

// Upper bound on one poll, so an idle thread looks at the stop flag about twenty times a second.
constexpr int kPollMs = 50;

// Changes ASCII letters only, so the result does not depend on the process locale.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Owns both pointers, so it is passed by reference: a copy would free them twice. The free
// functions accept null, which covers a half-filled pair.
struct KeyCert {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~KeyCert()
    {
        EVP_PKEY_free(key);
        X509_free(cert);
    }
};

// The context ties the extension to its certificate: "hash" is computed from the subject's public
// key, so the key must be set before this is called. X509_add_ext stores a copy, hence the free
// afterwards.
void AddExt(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        throw std::runtime_error("certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for the name, signed by the issuer (itself when null) and valid for a day.
void MakeCert(KeyCert& out, const char* cn, const KeyCert* issuer, long serial)
{
    out.key = EVP_EC_gen("P-256");
    out.cert = X509_new();
    if (!out.key || !out.cert)
        throw std::runtime_error("certificate");
    // Version numbers count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(out.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(out.cert), serial);
    // Starting an hour in the past makes the certificate valid from its first use; the end is
    // 86400 seconds from now.
    X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), 86400);
    X509_NAME* name = X509_get_subject_name(out.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(out.cert, issuer ? X509_get_subject_name(issuer->cert) : name);
    X509_set_pubkey(out.cert, out.key);
    X509* signer = issuer ? issuer->cert : out.cert;
    if (!issuer) {
        AddExt(out.cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExt(out.cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExt(out.cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        // Clients match an address in the URL against the alternative names, so the IP entry is
        // what makes BaseUrl() verify.
        AddExt(out.cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        AddExt(out.cert, signer, NID_ext_key_usage, "serverAuth");
    }
    AddExt(out.cert, signer, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers every field and extension set above.
    if (!X509_sign(out.cert, issuer ? issuer->key : out.key, EVP_sha256()))
        throw std::runtime_error("certificate signature");
}

// One accepted connection, plain or TLS; reads wait in short polls so the server can stop.
class Conn {
public:
    // Takes ownership of fd. A null ctx makes a plain connection, and stop must outlive this
    // object.
    Conn(int fd, SSL_CTX* ctx, const std::atomic<bool>& stop) : m_fd(fd), m_stop(stop)
    {
        if (ctx) {
            m_ssl = SSL_new(ctx);
            SSL_set_fd(m_ssl, fd);
        }
    }
    ~Conn()
    {
        // The TLS closing message still needs the socket, so the descriptor is closed after the
        // session is freed.
        if (m_ssl) {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        ::close(m_fd);
    }
    bool Handshake()
    {
        if (!m_ssl)
            return true;
        for (;;) {
            const int rc = SSL_accept(m_ssl);
            if (rc == 1)
                return true;
            const int e = SSL_get_error(m_ssl, rc);
            if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) || !WaitReadable())
                return false;
        }
    }
    // Bytes read, 0 at the end of the connection or a stop.
    int Read(char* buf, int size)
    {
        for (;;) {
            // Bytes already decrypted inside OpenSSL are invisible to poll, so they are taken
            // first; otherwise the wait could last until the peer sent more.
            if (m_ssl && SSL_pending(m_ssl) > 0)
                return SSL_read(m_ssl, buf, size);
            if (!WaitReadable())
                return 0;
            if (!m_ssl) {
                const ssize_t n = ::recv(m_fd, buf, size_t(size), 0);
                return n > 0 ? int(n) : 0;
            }
            const int n = SSL_read(m_ssl, buf, size);
            if (n > 0)
                return n;
            // These two codes mean that no application data is available yet, so the loop waits
            // again. Any other result counts as the end.
            const int e = SSL_get_error(m_ssl, n);
            if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
                return 0;
        }
    }
    bool Write(const std::string& data)
    {
        // One call may take only part of the data: if 6 of 10 bytes go out, the next call starts
        // at offset 6 with 4 left.
        size_t done = 0;
        while (done < data.size()) {
            // MSG_NOSIGNAL covers the plain path only; the TLS path relies on the server's
            // constructor ignoring SIGPIPE.
            const int n = m_ssl ? SSL_write(m_ssl, data.data() + done, int(data.size() - done))
                                : int(::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL));
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    // A drop: the peer sees the connection end without an answer.
    void Abort()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        // Freed without SSL_shutdown, and set to null so the destructor skips it too. The
        // descriptor stays open until the destructor closes it.
        if (m_ssl) {
            SSL_free(m_ssl);
            m_ssl = nullptr;
        }
    }

private:
    bool WaitReadable()
    {
        // A timeout only leads to another look at the stop flag. A hang-up also makes poll return
        // a positive value, and the read that follows then reports the end.
        while (!m_stop.load()) {
            pollfd p {m_fd, POLLIN, 0};
            const int rc = ::poll(&p, 1, kPollMs);
            if (rc > 0)
                return true;
            if (rc < 0 && errno != EINTR)
                return false;
        }
        return false;
    }

    int m_fd;
    SSL* m_ssl = nullptr;
    const std::atomic<bool>& m_stop;
};

// Reads one request; false at the end of the connection.
bool ReadRequest(Conn& c, std::string& pending, CLoopbackHttpServer::Request& req)
{
    char buf[16384];
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        const int n = c.Read(buf, sizeof buf);
        if (n <= 0)
            return false;
        pending.append(buf, size_t(n));
    }
    const std::string head = pending.substr(0, end);
    pending.erase(0, end + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the method is the first 3 characters and
    // the path is the 2 characters from position 4.
    const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    req.method = first.substr(0, sp1);
    req.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
    while (lineEnd != std::string::npos) {
        // The blank line was cut off with the head, so the last header has no line end after it;
        // npos then takes the rest and ends the loop.
        const size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line
            = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ')
                ++v;
            req.headers.emplace_back(line.substr(0, colon), line.substr(v));
        }
        lineEnd = next;
    }
    // A missing header gives an empty string, which converts to 0, so the request has no body.
    const size_t length = size_t(std::strtoull(req.Header("Content-Length").c_str(), nullptr, 10));
    while (pending.size() < length) {
        const int n = c.Read(buf, sizeof buf);
        if (n <= 0)
            return false;
        pending.append(buf, size_t(n));
    }
    req.body = pending.substr(0, length);
    pending.erase(0, length);
    return true;
}

} // namespace

// ctx stays null in plain mode, and Serve passes it on to choose an unencrypted connection.
// Connection threads use it, so it must live until they are joined.
struct CLoopbackHttpServer::Tls {
    KeyCert ca, foreignCa, server;
    SSL_CTX* ctx = nullptr;
    ~Tls() { SSL_CTX_free(ctx); }
};

// The first match wins when a name is repeated. HasHeader tells an absent header from an empty
// one.
std::string CLoopbackHttpServer::Request::Header(const std::string& name) const
{
    for (const auto& h : headers)
        if (Lower(h.first) == Lower(name))
            return h.second;
    return {};
}

bool CLoopbackHttpServer::Request::HasHeader(const std::string& name) const
{
    for (const auto& h : headers)
        if (Lower(h.first) == Lower(name))
            return true;
    return false;
}

CLoopbackHttpServer::CLoopbackHttpServer(Mode mode) : m_mode(mode), m_tls(std::make_unique<Tls>())
{
    // A client that goes away mid-answer must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds the
    // real folder name.
    std::string tmpl = (std::filesystem::temp_directory_path() / "hvkhttp-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("temporary folder");
    m_dir = tmpl;
    MakeCert(m_tls->ca, "Loopback Test CA", nullptr, 1);
    m_caFile = m_dir + "/ca.pem";
    FILE* f = std::fopen(m_caFile.c_str(), "w");
    if (!f)
        throw std::runtime_error("CA file");
    PEM_write_X509(f, m_tls->ca.cert);
    std::fclose(f);
    if (mode != Mode::Plain) {
        // With the foreign authority as issuer, the CA file still holds the test authority, so a
        // client trusting that file cannot verify the server.
        const KeyCert* issuer = &m_tls->ca;
        if (mode == Mode::TlsForeignCa) {
            MakeCert(m_tls->foreignCa, "Foreign CA", nullptr, 7);
            issuer = &m_tls->foreignCa;
        }
        MakeCert(m_tls->server, "127.0.0.1", issuer, 2);
        m_tls->ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_tls->ctx, m_tls->server.cert);
        SSL_CTX_use_PrivateKey(m_tls->ctx, m_tls->server.key);
    }
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname reads back which one.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("listening socket");
    m_port = ntohs(addr.sin_port);
    // Started last, since the thread uses the socket, the TLS context and the connection list at
    // once.
    m_accept = std::thread([this] { AcceptLoop(); });
}

CLoopbackHttpServer::~CLoopbackHttpServer()
{
    m_stop.store(true);
    m_cv.notify_all();
    // Once the accept thread has ended, no further connection thread can be added to the list.
    if (m_accept.joinable())
        m_accept.join();
    std::vector<std::thread> conns;
    {
        // The list is moved out so that the joins run without the lock, which the connection
        // threads may need in order to finish.
        std::lock_guard<std::mutex> g(m_lock);
        conns.swap(m_conns);
    }
    for (std::thread& t : conns)
        t.join();
    ::close(m_listen);
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_dir, ec);
}

void CLoopbackHttpServer::SetHandler(Handler handler)
{
    // Applies to requests recorded from now on; one already past that point keeps the handler it
    // copied.
    std::lock_guard<std::mutex> g(m_lock);
    m_handler = std::move(handler);
}

std::string CLoopbackHttpServer::BaseUrl() const
{
    return std::string(m_mode == Mode::Plain ? "http" : "https") + "://127.0.0.1:" + std::to_string(m_port);
}

std::vector<CLoopbackHttpServer::Request> CLoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

size_t CLoopbackHttpServer::RequestCount() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests.size();
}

void CLoopbackHttpServer::ReleaseHeld()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Never reset, so later answers marked hold go straight through.
        m_released = true;
    }
    m_cv.notify_all();
}

int CLoopbackHttpServer::HeldCount() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_held;
}

void CLoopbackHttpServer::AcceptLoop()
{
    while (!m_stop.load()) {
        pollfd p {m_listen, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> g(m_lock);
        // Finished threads stay in the list until the destructor joins them.
        m_conns.emplace_back([this, fd] { Serve(fd); });
    }
}

void CLoopbackHttpServer::Serve(int fd)
{
    Conn c(fd, m_tls->ctx, m_stop);
    if (!c.Handshake())
        return;
    std::string pending;
    while (!m_stop.load()) {
        Request req;
        if (!ReadRequest(c, pending, req))
            return;
        Handler handler;
        {
            std::lock_guard<std::mutex> g(m_lock);
            // Recorded before the handler runs, so delayed, held and dropped requests are counted
            // as well.
            m_requests.push_back(req);
            handler = m_handler;
        }
        // Called on a copy and without the lock, so a handler may call the server's own methods.
        // Handlers can run on several connections at once and must guard any state they share.
        Response r = handler ? handler(req) : Response {404, "Not Found", {}, "", false, false, 0, false};
        if (r.delayMs > 0) {
            std::unique_lock<std::mutex> g(m_lock);
            // The condition looks at the stop flag alone, so ReleaseHeld does not shorten a delay.
            m_cv.wait_for(g, std::chrono::milliseconds(r.delayMs), [this] { return m_stop.load(); });
        }
        if (r.hold) {
            std::unique_lock<std::mutex> g(m_lock);
            ++m_held;
            m_cv.notify_all();
            // Waiting gives up the lock, so HeldCount and other connections carry on meanwhile.
            m_cv.wait(g, [this] { return m_released || m_stop.load(); });
            --m_held;
        }
        if (m_stop.load())
            return;
        if (r.drop) {
            c.Abort();
            return;
        }
        std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason + "\r\n";
        for (const auto& h : r.headers)
            out += h.first + ": " + h.second + "\r\n";
        // Without a length, the client can tell the end of the body only by the connection
        // closing, so the thread must return after such an answer.
        const bool closes = r.noContentLength || r.stream;
        if (closes)
            out += "Connection: close\r\n";
        else
            out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
        // A HEAD answer names the body's length but carries none.
        out += "\r\n" + (req.method == "HEAD" ? std::string() : r.body);
        if (!c.Write(out))
            return;
        while (r.stream && !m_stop.load()) {
            // The pause precedes every piece, the first included: at 100 ms, pieces leave roughly
            // 100, 200 and 300 ms after the head.
            if (r.streamPauseMs > 0) {
                std::unique_lock<std::mutex> g(m_lock);
                if (m_cv.wait_for(g, std::chrono::milliseconds(r.streamPauseMs), [this] { return m_stop.load(); }))
                    return;
            }
            const std::string piece = r.stream();
            if (piece.empty() || !c.Write(piece))
                return;
        }
        if (closes)
            return;
    }
}
