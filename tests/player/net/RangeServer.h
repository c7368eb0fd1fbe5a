// A loopback server of one file that answers HEAD and range requests as a web server does,
// with knobs for the faults the range reader must survive: a range ignored (200 with the whole
// file), another range than asked, a refused status, a dropped connection, a held answer, a
// changed Last-Modified, and a recording still being recorded (423 to open-ended ranges).
#pragma once
#include "LoopbackHttpServer.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

class CRangeServer {
public:
    explicit CRangeServer(std::string content, CLoopbackHttpServer::Mode mode = CLoopbackHttpServer::Mode::Plain)
        : m_content(std::move(content)), m_server(mode)
    {
        m_server.SetHandler([this](const CLoopbackHttpServer::Request& r) { return Answer(r); });
    }

    std::string Url(const std::string& path = "/rec.hvk") const { return m_server.BaseUrl() + path; }
    CLoopbackHttpServer& Server() { return m_server; }
    void SetContent(std::string c)
    {
        std::lock_guard g(m_lock);
        m_content = std::move(c);
    }
    void SetFooter(std::string c)
    {
        std::lock_guard g(m_lock);
        m_footer = std::move(c);
    }
    // Serves the bytes of files as they are at each request (a recording that grows and its
    // footer stream).
    void ServeFiles(std::string path, std::string footerPath)
    {
        std::lock_guard g(m_lock);
        m_path = std::move(path), m_footerPath = std::move(footerPath);
    }
    // Requests without this Authorization header are refused with 401.
    void RequireAuth(std::string header)
    {
        std::lock_guard g(m_lock);
        m_auth = std::move(header);
    }
    void Append(const std::string& more)
    {
        std::lock_guard g(m_lock);
        m_content += more;
    }
    std::string Content() const
    {
        std::lock_guard g(m_lock);
        return m_content;
    }
    void SetLastModified(std::string lm)
    {
        std::lock_guard g(m_lock);
        m_lastModified = std::move(lm);
    }
    void SetDisposition(std::string d)
    {
        std::lock_guard g(m_lock);
        m_disposition = std::move(d);
    }
    // Counts of answered GET requests of the file.
    int Gets() const { return m_gets.load(); }
    std::string LastRange() const
    {
        std::lock_guard g(m_lock);
        return m_lastRange;
    }

    std::atomic<bool> ignoreRange {false}, shiftRange {false}, busy {false}, dropGets {false}, holdGets {false};
    // GET answers give their body a few bytes at a time, this many ms apart (0: at once).
    std::atomic<int> dripMs {0};
    std::atomic<int> getStatus {0}, headStatus {0};
    std::atomic<int> extraHeaderCookie {0};

private:
    CLoopbackHttpServer::Response Answer(const CLoopbackHttpServer::Request& r)
    {
        CLoopbackHttpServer::Response a;
        std::lock_guard g(m_lock);
        const bool footer = r.path.size() > 7 && r.path.compare(r.path.size() - 7, 7, "_footer") == 0;
        if (!m_auth.empty() && r.Header("Authorization") != m_auth) {
            a.status = 401, a.reason = "Unauthorized";
            a.headers.emplace_back("WWW-Authenticate", "Basic realm=\"court\"");
            return a;
        }
        if (!m_path.empty()) {
            std::ifstream in(footer ? m_footerPath : m_path, std::ios::binary);
            (footer ? m_footer : m_content)
                .assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::string& body = footer ? m_footer : m_content;
        a.headers.emplace_back("Last-Modified", m_lastModified);
        if (!m_disposition.empty())
            a.headers.emplace_back("Content-Disposition", m_disposition);
        if (extraHeaderCookie)
            a.headers.emplace_back("Set-Cookie", "session=SECRETCOOKIE");
        if (r.method == "HEAD") {
            if (headStatus)
                a.status = headStatus, a.reason = "Refused";
            a.body = body;
            return a;
        }
        ++m_gets;
        const std::string range = r.Header("Range");
        m_lastRange = range;
        if (dropGets) {
            a.drop = true;
            return a;
        }
        a.hold = holdGets.load();
        if (getStatus) {
            a.status = getStatus, a.reason = "Refused";
            return a;
        }
        long long first = 0, last = -1;
        const int n = std::sscanf(range.c_str(), "bytes=%lld-%lld", &first, &last);
        if (!footer && busy && n == 1) {
            a.status = 423, a.reason = "Locked";
            return a;
        }
        if (range.empty() || ignoreRange) {
            a.body = body;
            return a;
        }
        const long long size = (long long)body.size();
        if (first >= size) {
            a.status = 416, a.reason = "Range Not Satisfiable";
            return a;
        }
        if (n < 2 || last >= size)
            last = size - 1;
        const long long shown = shiftRange ? first + 1 : first;
        a.status = 206, a.reason = "Partial Content";
        a.headers.emplace_back("Content-Range",
            "bytes " + std::to_string(shown) + "-" + std::to_string(last) + "/" + std::to_string(size));
        a.body = body.substr(size_t(first), size_t(last - first + 1));
        if (dripMs) {
            // Two bytes a step behind the headers, for as long as the client stays.
            auto rest = std::make_shared<std::string>(std::move(a.body));
            a.stream = [rest] {
                const std::string piece = rest->substr(0, 2);
                rest->erase(0, piece.size());
                return piece;
            };
            a.streamPauseMs = dripMs;
        }
        return a;
    }

    mutable std::mutex m_lock;
    std::string m_content, m_footer;
    std::string m_lastModified = "Wed, 16 Dec 2026 08:00:00 GMT";
    std::string m_disposition;
    std::string m_path, m_footerPath, m_auth;
    std::string m_lastRange;
    std::atomic<int> m_gets {0};
    // Last, so that it goes first: its threads answer from the members above until it has
    // joined them.
    CLoopbackHttpServer m_server;
};
