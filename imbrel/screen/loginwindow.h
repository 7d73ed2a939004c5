#pragma once
// The first screen: two halves of a picture slide apart, the terms with agree and disagree, the id
// and password, the server list from the login server, the chosen server's address, then the game
// connection and the wait for the login reply. One window whose frame step runs a numbered state
// machine; the login-server exchanges run on workers that only publish results, and every state move
// happens here on the main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "imbrel/screen/loginexchange.h"
#include "imbrel/session/screenlinks.h"
#include "vantrel/gui/vgupanel.h"

namespace Vantrel {
class GUTextbox;
}
namespace Platform {
class Window;
}
class ErrorPanel;
class ExitPanel;

// What the login screen asks of the game connection and the engine. The defaults go to the network
// and the engine; tests record.
class LoginSessionPort {
public:
    virtual ~LoginSessionPort() = default;
    // "id\tpassword\thost port"; false when the network refuses it.
    virtual bool setConnection(const std::string& text);
    // Opens the game connection and posts command 2000, which makes the network connect.
    virtual void openConnection();
    virtual void stopEngine();
    // The window whose system cursor the game's own replaces; null leaves it.
    virtual Platform::Window* platformWindow();
    // The screenshot key: a JPEG into screenshot/.
    virtual void takeScreenshot();
    // Whether the program was asked to end (SIGTERM, SIGINT): the screen's loads stop for it.
    virtual bool stopRequested();
};

class LoginWindow : public Vantrel::GUWindow, public LoginWindowLink {
public:
    // Control ids.
    static constexpr int ID_QUIT = 102;
    static constexpr int ID_LOGIN = 103;
    static constexpr int ID_REMEMBER = 104;
    static constexpr int ID_SERVER_LIST = 105;
    static constexpr int ID_TERMS_UP = 106;
    static constexpr int ID_TERMS_DOWN = 107;
    static constexpr int ID_TERMS_THUMB = 108;
    static constexpr int ID_ID_BOX = 109;
    static constexpr int ID_PASSWORD_BOX = 110;
    static constexpr int ID_AGREE = 111;
    static constexpr int ID_DISAGREE = 112;
    static constexpr int ID_CONNECTING_OK = 113;
    static constexpr int ID_FAILED_OK = 114;
    static constexpr int ID_ROW = 200;
    static constexpr int ROWS = 10;
    static constexpr int TERMS_LINES = 20;
    static constexpr uint32_t POPUP_MS = 3000;
    static constexpr uint32_t REPLY_NOTICE_MS = 2000;
    static constexpr uint32_t LOGIN_WAIT_MS = 30000;
    static constexpr int SLIDE_SECOND_LOGO = 200;
    static constexpr int SLIDE_END = 222;
    static constexpr int BOX_BYTES = 16;

    // `port` null: the network and the engine. The settings say where the login server is.
    explicit LoginWindow(LoginServerSettings settings = LoginServerSettings::fromRegistry(),
                         LoginSessionPort* port = nullptr);
    ~LoginWindow() override;

    // Builds the controls once the device exists.
    void create();
    // One frame: the controls, the cursor, the step, due delayed commands.
    static void onFrame(void* window);
    void step();
    bool handleEvent(Vantrel::Event* event) override;
    void onLoginReply(int code) override;
    void onLoginAccepted() override { loginAccepted_ = true; }
    bool loginAccepted() const { return loginAccepted_; }
    void connectGameServer();
    // Takes the window's view out of the engine.
    void finish();

    // Tests make each worker finish before or after the step that started it.
    void setWorkerOrder(WorkerOrder order) { workerOrder_ = order; }

    int loginState() const { return loginState_; }
    void setLoginState(int state) { loginState_ = state; }
    int serverCount() const { return serverCount_; }
    const std::vector<ServerListEntry>& serverList() const { return serverList_; }
    int serverNo() const { return serverNo_; }
    const std::string& gameServerAddress() const { return gameServerAddress_; }
    int slideOffset() const { return slideOffset_; }

    Vantrel::GUComponent* topHalf() const { return topHalf_; }
    Vantrel::GUPanel* bottomHalf() const { return bottomHalf_; }
    Vantrel::GUComponent* logo() const { return logo_; }
    Vantrel::GUComponent* background() const { return background_; }
    Vantrel::GUPanel* termsPanel() const { return termsPanel_; }
    Vantrel::GULabel* termsLine(int i) const { return termsLines_[i]; }
    Vantrel::GUPanel* serverPanel() const { return serverPanel_; }
    Vantrel::GUButton* rowButton(int i) const { return rows_[i].button; }
    Vantrel::GULabel* rowName(int i) const { return rows_[i].name; }
    Vantrel::GULabel* rowStatus(int i) const { return rows_[i].status; }
    Vantrel::GUButton* serverListButton() const { return serverListButton_; }
    Vantrel::GUPanel* loginPanel() const { return loginPanel_; }
    Vantrel::GUPanel* agreementPanel() const { return agreementPanel_; }
    Vantrel::GUPanel* connectingPanel() const { return connectingPanel_; }
    Vantrel::GUPanel* failedPanel() const { return failedPanel_; }
    Vantrel::GUTextbox* idBox() const { return idBox_; }
    Vantrel::GUTextbox* passwordBox() const { return passwordBox_; }
    Vantrel::GUCheckBox* rememberBox() const { return rememberBox_; }
    ErrorPanel* popup() const { return popup_; }
    ExitPanel* exitDialog() const { return exitDialog_; }

private:
    struct Row {
        Vantrel::GUButton* button = nullptr;
        Vantrel::GULabel* name = nullptr;
        Vantrel::GULabel* status = nullptr;
        Vantrel::GULabel* spare = nullptr;
    };

    void buildControls();
    Vantrel::GUPanel* buildNoticePanel(const char* text, int buttonId, int buttonY);
    void firstLook();
    void showPopup(const char* utf8, uint32_t ms);
    void showRows();
    void placeHalves(int topY, int bottomY);
    void onControl(int id);
    void focusBox(Vantrel::GUTextbox* gains, Vantrel::GUTextbox* loses);
    // Overwrites the password wherever the screen kept it: the password box and the text entry.
    void forgetPassword();
    void addressFailed();
    LoginSessionPort& port();

    LoginServerSettings settings_;
    LoginSessionPort* port_;
    LoginSessionPort defaultPort_;
    WorkerOrder workerOrder_ = WorkerOrder::FREE;

    int loginState_ = 1;
    std::vector<ServerListEntry> serverList_;
    int serverCount_ = 0;
    int serverNo_ = 0;
    std::string gameServerAddress_;
    int slideOffset_ = 0;
    bool loginAccepted_ = false;
    // Each fetch gets a new number; a result under an older number is dropped.
    int listRequest_ = 0;
    int addressRequest_ = 0;
    LoginWorker<ServerListResult> listWorker_;
    LoginWorker<ServerAddressResult> addressWorker_;

    Platform::GfxTexture* sliceTex_ = nullptr;
    Platform::GfxTexture* windowTex_ = nullptr;
    Platform::GfxTexture* inventTex_ = nullptr;
    Vantrel::GUComponent* background_ = nullptr;
    Vantrel::GUPanel* termsPanel_ = nullptr;
    Vantrel::GULabel* termsLines_[TERMS_LINES] = {};
    Vantrel::GUComponent* topHalf_ = nullptr;
    Vantrel::GUPanel* serverPanel_ = nullptr;
    Row rows_[ROWS];
    Vantrel::GUButton* serverListButton_ = nullptr;
    Vantrel::GUComponent* serverListPicture_ = nullptr;
    Vantrel::GUPanel* connectingPanel_ = nullptr;
    Vantrel::GUPanel* failedPanel_ = nullptr;
    Vantrel::GUPanel* bottomHalf_ = nullptr;
    Vantrel::GUComponent* logo_ = nullptr;
    Vantrel::GUPanel* loginPanel_ = nullptr;
    Vantrel::GUTextbox* idBox_ = nullptr;
    Vantrel::GUTextbox* passwordBox_ = nullptr;
    Vantrel::GUCheckBox* rememberBox_ = nullptr;
    Vantrel::GUPanel* agreementPanel_ = nullptr;
    ExitPanel* exitDialog_ = nullptr;
    ErrorPanel* popup_ = nullptr;
};
