// The view's command state knows whether the open recording has an editing address on the web
// access server, so Begin Editing on the Server is offered only for such a recording.
#include "CommandIds.h"
#include "ViewPlayFixture.h"
#include "WebEditMgr.h"

namespace {

// A server editing service that knows one editing address (empty: none).
struct AddressServer : IWebEditServer {
    std::string address;
    bool OpenedStamp(CWorkFile&, WebStamp*, CMessError*) override { return false; }
    bool CurrentStamp(CWorkFile&, WebStamp*, CMessError*) override { return false; }
    std::string EditUrl(CWorkFile&) override { return address; }
    std::unique_ptr<IEdWbMgr> MakeMgr(CMessError&, const std::string&) override { return nullptr; }
};

class ViewEditAddress : public ViewPlayFixture {
protected:
    AddressServer server;
};

TEST_F(ViewEditAddress, BeginEditingOnlyForANetworkRecordingWithAnEditingAddress)
{
    server.address = "hvkhttp://court.example/edit/net.hvk";
    view->SetExportServices({nullptr, nullptr, &server});
    Open(Recording("local.hvk"));
    EXPECT_FALSE(view->GetViewState().editAddress) << "a local recording is not edited on the server";
    EXPECT_FALSE(view->IsCommandEnabled(Cmd::kWebEditBegin));
    view->CloseFile(1, 0, 0);

    OpenNet(Recording("net.hvk"));
    EXPECT_TRUE(view->GetViewState().editAddress);
    EXPECT_TRUE(view->IsCommandEnabled(Cmd::kWebEditBegin));
    EXPECT_FALSE(view->IsCommandEnabled(Cmd::kWebEditEnd)) << "no editing begun";
    server.address.clear();
    EXPECT_FALSE(view->GetViewState().editAddress) << "the server knows no editing address";
    EXPECT_FALSE(view->IsCommandEnabled(Cmd::kWebEditBegin));
    view->SetExportServices({});
    EXPECT_FALSE(view->GetViewState().editAddress) << "no server editing service";
}

} // namespace
