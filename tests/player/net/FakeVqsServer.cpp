#include "FakeVqsServer.h"

using Resp = CLoopbackHttpServer::Response;
using Req = CLoopbackHttpServer::Request;

CFakeVqsServer::CFakeVqsServer(CLoopbackHttpServer& http) : m_http(http)
{
    m_http.SetHandler([this](const Req& r) { return Answer(r); });
}

void CFakeVqsServer::SetSrvParms(const std::string& line)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_srvParms = line;
}

void CFakeVqsServer::SetAnswer(const std::string& command, const std::string& json, int status)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_answers[command].json = json;
    m_answers[command].status = status;
}

void CFakeVqsServer::SetDrop(const std::string& command, int times)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_answers[command].drops = times;
}

void CFakeVqsServer::SetHold(const std::string& command, bool hold)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_answers[command].hold = hold;
}

void CFakeVqsServer::SetEndless(const std::string& command, bool endless)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_answers[command].endless = endless;
}

void CFakeVqsServer::SetStatusAnswer(const std::string& json, bool hold)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_statusJson = json;
    m_statusHold = hold;
}

void CFakeVqsServer::SetUploadAnswer(const std::string& json)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_uploadJson = json;
}

std::vector<std::pair<std::string, std::string>> CFakeVqsServer::SplitBody(const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> out;
    const std::string sep = kSep;
    size_t pos = 0;
    for (;;) {
        const size_t end = body.find(sep, pos);
        const std::string field = body.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        const size_t eq = field.find('=');
        out.emplace_back(field.substr(0, eq), eq == std::string::npos ? std::string() : field.substr(eq + 1));
        if (end == std::string::npos)
            return out;
        pos = end + sep.size();
    }
}

std::vector<std::string> CFakeVqsServer::Bodies(const std::string& page) const
{
    std::vector<std::string> out;
    for (const Req& r : m_http.Requests())
        if (r.method == "POST" && r.path == page)
            out.push_back(r.body);
    return out;
}

std::vector<std::string> CFakeVqsServer::CommandBodies(const std::string& command) const
{
    std::vector<std::string> out;
    for (const std::string& b : Bodies()) {
        const auto fields = SplitBody(b);
        if (fields.size() > 1 && fields[1].first == command)
            out.push_back(b);
    }
    return out;
}

int CFakeVqsServer::StatusCount() const
{
    int n = 0;
    for (const std::string& b : Bodies()) {
        const auto fields = SplitBody(b);
        if (fields.size() == 1 || fields[1].first == "PAnsw")
            ++n;
    }
    return n;
}

Resp CFakeVqsServer::Answer(const Req& req)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (req.method == "GET" && req.path == "/vqs/search.htm") {
        const std::string line = m_srvParms.empty() ? std::string("var g_SrvParms = {\"sSessGUID\":\"") + kSessId
                + "\",\"sCaseFlds\":{\"CaseFlds\":[{\"N\":\"Judge\",\"T\":0},{\"N\":\"Hearing\",\"T\":3}]},"
                  "\"sOfficer\":\"A\",\"bAuthMode\":1,\"bIsWqm\":0}\r\n"
                                                    : m_srvParms;
        return Resp {200, "OK", {{"Content-Type", "text/html"}}, "<html><script>\r\n" + line + "</script></html>"};
    }
    if (req.path == "/vqs/Lrx_Vqs_Upload_AttReq.htm")
        return Resp {200, "OK", {}, m_uploadJson};
    if (req.path != "/vqs/Lrx_Vqs_Ply_Req.htm")
        return Resp {404, "Not Found", {}, ""};
    const auto fields = SplitBody(req.body);
    if (fields.size() == 1 || fields[1].first == "PAnsw") {
        Resp r {200, "OK", {}, m_statusJson};
        r.hold = m_statusHold;
        return r;
    }
    Script& s = m_answers[fields[1].first];
    Resp r {s.status, s.status == 200 ? "OK" : "Failed", {}, s.json};
    if (s.drops > 0) {
        --s.drops;
        r.drop = true;
    }
    r.hold = s.hold;
    if (s.endless) {
        r.stream = [] { return std::string(1024, ' '); };
        r.streamPauseMs = 1;
    }
    return r;
}
