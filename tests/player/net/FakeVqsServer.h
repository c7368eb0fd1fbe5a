// A web access server for the session tests, over the loopback server: the search page with
// its server parameters, the play request page (commands answered from a table, status
// requests held or answered) and the upload page. Every request is recorded by the loopback
// server; the fake splits command bodies into their fields.
#pragma once
#include "LoopbackHttpServer.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class CFakeVqsServer {
public:
    static constexpr const char* kSessId = "SESS-7f3a9c21-secret";
    static constexpr const char* kSep = "[1E7XBPFXUD]";

    explicit CFakeVqsServer(CLoopbackHttpServer& http);

    std::string SearchPage() const { return m_http.BaseUrl() + "/vqs/search.htm"; }

    // The page's parameter line; empty: the default one (session id and two case fields).
    void SetSrvParms(const std::string& line);
    // The answer to a command named by its first field after Sess (e.g. "ClosEdPl").
    void SetAnswer(const std::string& command, const std::string& json, int status = 200);
    void SetDrop(const std::string& command, int times);
    void SetHold(const std::string& command, bool hold);
    // The answer of the command goes on without end: blanks behind its text, a piece each ms.
    void SetEndless(const std::string& command, bool endless);
    // Status requests: held (the default) or answered with the text at once.
    void SetStatusAnswer(const std::string& json, bool hold);
    void SetUploadAnswer(const std::string& json);

    // Bodies of the POSTs to the play request page (and the upload page), in order.
    std::vector<std::string> Bodies(const std::string& page = "/vqs/Lrx_Vqs_Ply_Req.htm") const;
    std::vector<std::string> CommandBodies(const std::string& command) const;
    int StatusCount() const;

    static std::vector<std::pair<std::string, std::string>> SplitBody(const std::string& body);

private:
    CLoopbackHttpServer::Response Answer(const CLoopbackHttpServer::Request& req);

    CLoopbackHttpServer& m_http;
    mutable std::mutex m_lock;
    std::string m_srvParms;
    struct Script {
        std::string json;
        int status = 200;
        int drops = 0;
        bool hold = false;
        bool endless = false;
    };
    std::map<std::string, Script> m_answers;
    std::string m_statusJson;
    bool m_statusHold = true;
    std::string m_uploadJson;
};

// The protocol's field separator and the fake's session id, as texts to build bodies with.
inline const std::string kSep = CFakeVqsServer::kSep;
inline const std::string kSess = CFakeVqsServer::kSessId;
