// An HTTP(S) server inside the test process, on 127.0.0.1 and a port of its own, for the
// network tests. TLS uses a certificate authority made when the server starts (its PEM file
// is what the client is told to trust); a second, foreign authority can sign the server's
// certificate instead, so the client must refuse it. Each test sets a handler that answers
// a request; knobs on the answer delay it, hold it until released, or drop the connection.
// Every request is recorded. The server's threads wait in short polls and end with it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CLoopbackHttpServer {
public:
    enum class Mode { Plain, Tls, TlsForeignCa };

    struct Request {
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // The header's value (name compared without case); empty when absent.
        std::string Header(const std::string& name) const;
        bool HasHeader(const std::string& name) const;
    };

    struct Response {
        int status = 200;
        std::string reason = "OK";
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        bool drop = false;            // close the connection without an answer
        bool hold = false;            // answer only after ReleaseHeld (or never, at the end)
        int delayMs = 0;              // answer after this pause
        bool noContentLength = false; // end the body by closing the connection
        // Behind the body, pieces from this function every streamPauseMs until it gives an
        // empty one, the client goes or the server ends (the answer has no Content-Length).
        std::function<std::string()> stream = nullptr;
        int streamPauseMs = 0;
    };

    using Handler = std::function<Response(const Request&)>;

    explicit CLoopbackHttpServer(Mode mode = Mode::Tls);
    ~CLoopbackHttpServer();
    CLoopbackHttpServer(const CLoopbackHttpServer&) = delete;
    CLoopbackHttpServer& operator=(const CLoopbackHttpServer&) = delete;

    void SetHandler(Handler handler);
    int Port() const { return m_port; }
    // "https://127.0.0.1:<port>" (http for the plain mode).
    std::string BaseUrl() const;
    // PEM file of the authority the client should trust (the test authority in every mode).
    const std::string& CaFile() const { return m_caFile; }

    std::vector<Request> Requests() const;
    size_t RequestCount() const;
    void ReleaseHeld();
    // Answers currently held.
    int HeldCount() const;

private:
    struct Tls;
    void AcceptLoop();
    void Serve(int fd);

    Mode m_mode;
    std::unique_ptr<Tls> m_tls;
    std::string m_dir;
    std::string m_caFile;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop {false};
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    Handler m_handler;
    std::vector<Request> m_requests;
    bool m_released = false;
    int m_held = 0;
    std::thread m_accept;
    std::vector<std::thread> m_conns; // guarded by m_lock
};
