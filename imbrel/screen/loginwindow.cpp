/*
 * Runs the login screen as a state machine: loginState_ says what the next frame does, and step(),
 * called once a frame from the view's overlay callback, does it. Clicks and keys mostly just set
 * the state. The path runs from the opening slide (1 to 3) over the terms (4), the login form (5
 * to 7), the server list (9 to 12) and the address fetch (13, 14) to handing the login to the
 * network (15) and waiting for the reply (16). Network exchanges run on two workers whose results
 * step() collects by request number, so a frame does not wait for an answer.
 */
#include "imbrel/screen/loginwindow.h"

#include "imbrel/character/optionsettings.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/exitpanel.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/screenshot.h"
#include "imbrel/session/gamestate.h"
#include "platform/gfx/pgfxtypes.h"
#include "platform/pcodepage.h"
#include "platform/termination.h"
#include "tovask/tbignum.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/net/vnetwork.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vengine.h"
#include "vantrel/runtime/vinput.h"

using Vantrel::GUButton;
using Vantrel::GUComponent;
using Vantrel::GULabel;
using Vantrel::GUPanel;
using Vantrel::GUTextbox;
using Vantrel::ImeInput;

namespace {

constexpr uint32_t LOGIN_WHITE = 0xFFFFFFFFu;
// Types 1 to 10, 12 and 13.
constexpr uint32_t LOGIN_EVENT_MASK = 0x37FE;
// Bytes of the whole text given to the network: id, password, address and the two tabs between
// them.
constexpr int LOGIN_TEXT_LIMIT = 64;

// One entry per label, wrapped by hand to the panel's width. The fifteen entries fill labels 0 to
// 14; buildControls() blanks 15 and 16 afterwards, so a longer text needs that changed too.
const char* const LOGIN_TERMS[] = {
    "1. 회원계정의 정보는 실명으로 사실에 근거하여 작성하며, 허위",
    " 또는 타인계정 사용시에는 어떠한 보호 조치도 받을 수 없습니다.",
    "2. 이용자는 게임서버에 정당한 방법으로 접속하여 게임을 이용하",
    " 여야하며, 그렇지 않은 경우 이용계정에 제한을 받을수 있습니다.",
    "3. 게임 내의 캐릭터 및 아이템등 게임내용 등에 대한 권리,권한은",
    " 모두 회사에 있으며 필요시 회원의 동의 없이 변경될수 있습니다.",
    "4. 게임중 이용자 사이에 발생하는 문제는 계정을 소유한 이용자",
    " 에게 있습니다. 계정의 교환 및 현금거래는 인정하지 않습니다.",
    "5. 이용자 계정 정보의 관리 책임은 계정 소유자에게 있으며 이에",
    " 대한 손실에 대해서는 회사는 책임을 지지 않습니다.",
    "6. 이용자가 공공의 안녕 질서 및 미풍양속을 저해하는 행위 또는",
    " 기타 서비스에 지장을 초래할 시 회사는 이용자의 해당 계정에",
    " 대해 제한을 가할 수 있습니다.",
    "7. OPEN베타 중에는 아이템의 보상 및 캐릭터의 손실분이 발생이",
    " 되더라도 확인이 불가한 경우는 보상이 되지 않을 수 있습니다.",
};

// The notice of a login reply code (0: none).
int loginReplyNotice(int code) {
    // Several codes share a notice, such as 200 and 201. The 0 for an unlisted code makes
    // onLoginReply() show no popup.
    switch (code) {
        case 16:
        case 206:
            return 1003;
        case 200:
        case 201:
            return 1000;
        case 202:
            return 1001;
        case 203:
            return 1002;
        case 204:
        case 207:
            return 1004;
        case 205:
            return 1005;
        case 209:
            return 1006;
        default:
            return 0;
    }
}

}  // namespace

bool LoginSessionPort::setConnection(const std::string& text) {
    return Vantrel::Network::setConnection(text.c_str());
}

// The network is opened before the command is posted, so whoever handles the command finds it
// open.
void LoginSessionPort::openConnection() {
    Vantrel::Network::instance().open();
    Vantrel::EventOutlet outlet(Vantrel::eventBit(Vantrel::EVENT_COMMAND));
    outlet.postCommand(Vantrel::CMD_TRY_TO_CONNECT);
}

void LoginSessionPort::stopEngine() {
    Vantrel::Engine::instance().stop();
}

Platform::Window* LoginSessionPort::platformWindow() {
    return &Vantrel::Application::instance().window();
}

bool LoginSessionPort::stopRequested() {
    return Platform::terminationRequested();
}

void LoginSessionPort::takeScreenshot() {
    Screenshot().take(Screenshot::KIND_JPEG);
}

LoginWindow::LoginWindow(LoginServerSettings settings, LoginSessionPort* port)
    : Vantrel::GUWindow("Loginer", 1000, LOGIN_EVENT_MASK), settings_(std::move(settings)), port_(port) {}

LoginWindow::~LoginWindow() {
    // Neither worker may outlive the window it was started for.
    listWorker_.join();
    addressWorker_.join();
}

// The port given to the constructor if there was one, else the window's own member; the caller
// keeps a given port alive as long as the window.
LoginSessionPort& LoginWindow::port() {
    return port_ ? *port_ : defaultPort_;
}

void LoginWindow::create() {
    activate();
    CursorManager& cursors = CursorManager::instance();
    cursors.loadCursors(port().platformWindow());
    cursors.select(CursorManager::STAND);
    // A request to end leaves the rest of the loads undone (each may take seconds on a loaded machine).
    // The controls are still built, over no texture where none was loaded: the engine makes one pass
    // (its pump, input and frame) before it sees the request, and that pass may ask for any of them.
    struct Load {
        Platform::GfxTexture** texture;
        const char* file;
    };
    for (const Load& l :
         {Load{&sliceTex_, "data/ui/login_slice1.dds"}, Load{&windowTex_, "data/ui/loginwindow.dds"},
          Load{&inventTex_, "data/ui/InventWindow.dds"}}) {
        if (port().stopRequested()) break;
        *l.texture = textures().load(l.file, Platform::FMT_A8R8G8B8);
    }
    // Has to come before the lines below, which use the boxes it creates.
    buildControls();
    // A remembered id leaves just the password to type, so the focus starts there; an empty one
    // means that nothing was remembered.
    const std::string& remembered = optionSettings().id();
    if (!remembered.empty()) {
        rememberBox_->setChecked(true);
        idBox_->setText(remembered.c_str());
        focusBox(passwordBox_, idBox_);
    } else {
        rememberBox_->setChecked(false);
        focusBox(idBox_, passwordBox_);
    }
    // A view without a scene calls only its overlay callback: the screen's whole frame goes there.
    getView()->setCallback(Vantrel::GView::ON_OVERLAY, &LoginWindow::onFrame, this);
    updateTransform();
}

// Builds a hidden notice with one line of text and one button and adds it to the window; step()
// and onControl() show and hide it. buttonY picks the row of the atlas that holds the button's
// pictures, so both notices share the rest of the layout.
GUPanel* LoginWindow::buildNoticePanel(const char* text, int buttonId, int buttonY) {
    auto* panel = new GUPanel(inventTex_, ErrorPanel::centerX(340), ErrorPanel::centerY(190), 340, 190, 318,
                              647, true, LOGIN_WHITE);
    addChild(panel);
    auto* label = new GULabel(nullptr, 10, 100, 330, 20, 0, 0, LOGIN_WHITE);
    panel->addChild(label);
    label->setText(Platform::utf8ToCp949(text).c_str(), 0);
    panel->addChild(
        new GUButton(inventTex_, 120, 136, 113, 40, 302, buttonY, 302, buttonY, 415, buttonY, LOGIN_WHITE),
        buttonId);
    panel->setVisible(false);
    return panel;
}

// The order of addChild() is the stacking order, later children lying over earlier ones. The
// sliding halves thus cover the background and the terms, and the exit dialog and the popup, added
// last, lie over everything else. Keep that order when adding a control.
void LoginWindow::buildControls() {
    const int screenH = Vantrel::guiScreenHeight();
    background_ = new GUComponent(windowTex_, 0, 110, 1024, 490, 0, 0, LOGIN_WHITE);
    addChild(background_);

    termsPanel_ = new GUPanel(windowTex_, 270, 85, 483, 490, 0, 490, false, LOGIN_WHITE);
    addChild(termsPanel_);
    termsPanel_->addChild(new GUComponent(windowTex_, 207, 44, 70, 17, 70, 980, LOGIN_WHITE));
    // Lines stand 20 pixels apart, from y 100 for the first to y 380 for the fifteenth.
    for (int k = 0; k < TERMS_LINES; ++k) {
        termsLines_[k] = new GULabel(nullptr, 50, 100 + 20 * k, 383, 50, 0, 0, LOGIN_WHITE);
        termsPanel_->addChild(termsLines_[k]);
    }
    termsPanel_->addChild(new GUButton(windowTex_, 467, 86, 13, 10, 483, 490, LOGIN_WHITE), ID_TERMS_UP);
    termsPanel_->addChild(new GUButton(windowTex_, 467, 455, 13, 10, 505, 490, LOGIN_WHITE), ID_TERMS_DOWN);
    termsPanel_->addChild(new GUButton(windowTex_, 469, 98, 9, 9, 496, 490, LOGIN_WHITE), ID_TERMS_THUMB);

    topHalf_ = new GUPanel(sliceTex_, 0, 0, 1024, 398, 0, 0, false, LOGIN_WHITE);
    addChild(topHalf_);

    serverPanel_ = new GUPanel(windowTex_, 270, 85, 483, 490, 0, 490, false, LOGIN_WHITE);
    addChild(serverPanel_);
    serverPanel_->addChild(new GUComponent(windowTex_, 207, 44, 70, 17, 0, 980, LOGIN_WHITE));
    for (int i = 0; i < ROWS; ++i) {
        // Rows stand 31 pixels apart: row 0 at y 82, row 3 at y 175. The button starts 5 pixels
        // higher, so that it frames the text.
        const int y = 82 + 31 * i;
        Row& r = rows_[i];
        r.button = new GUButton(windowTex_, 9, y - 5, 464, 21, 500, 500, 500, 521, 500, 521, LOGIN_WHITE);
        serverPanel_->addChild(r.button, ID_ROW + i);
        r.name = new GULabel(nullptr, 135, y, 56, 21, 0, 0, LOGIN_WHITE);
        // The name carries the same id as the row's button, so onControl() treats a click on
        // either as choosing the row.
        serverPanel_->addChild(r.name, ID_ROW + i);
        r.status = new GULabel(nullptr, 250, y, 50, 20, 0, 0, LOGIN_WHITE);
        serverPanel_->addChild(r.status);
        r.spare = new GULabel(nullptr, 320, y, 50, 20, 0, 0, LOGIN_WHITE);
        serverPanel_->addChild(r.spare);
    }

    connectingPanel_ = buildNoticePanel("서버에 접속중입니다. 잠시만 기다려주십시요.", ID_CONNECTING_OK, 900);
    failedPanel_ =
        buildNoticePanel("서버에 접속하지 못했습니다. 잠시후 이용해주시길 바랍니다.", ID_FAILED_OK, 860);

    // Multiplying before dividing keeps the whole-number result exact to the pixel: a height of
    // 768 gives 326, one of 1080 gives 458.
    bottomHalf_ = new GUPanel(sliceTex_, 0, screenH * 326 / 768, 1024, 442, 0, 582, false, LOGIN_WHITE);
    addChild(bottomHalf_);
    // The frame picture goes under the button it surrounds, so that clicks reach the button.
    serverListPicture_ = new GUComponent(sliceTex_, 407, -3, 210, 70, 743, 398, LOGIN_WHITE);
    bottomHalf_->addChild(serverListPicture_);
    serverListButton_ = new GUButton(sliceTex_, 456, -3, 111, 38, 792, 398, 602, 416, 602, 416, LOGIN_WHITE);
    bottomHalf_->addChild(serverListButton_, ID_SERVER_LIST);
    bottomHalf_->addChild(
        new GUButton(sliceTex_, 456, 166, 112, 39, 154, 398, 378, 398, 378, 398, LOGIN_WHITE), ID_QUIT);
    logo_ = new GUComponent(sliceTex_, 265, 0, 494, 113, 0, 469, LOGIN_WHITE);
    bottomHalf_->addChild(logo_);
    loginPanel_ = new GUPanel(nullptr, 0, 0, 1024, 100, 0, 0, false, LOGIN_WHITE);
    bottomHalf_->addChild(loginPanel_);
    loginPanel_->addChild(new GUComponent(sliceTex_, 340, 30, 38, 13, 0, 398, LOGIN_WHITE));
    loginPanel_->addChild(new GUComponent(sliceTex_, 507, 30, 49, 13, 38, 398, LOGIN_WHITE));
    loginPanel_->addChild(new GUComponent(sliceTex_, 619, 86, 67, 13, 87, 398, LOGIN_WHITE));
    idBox_ = new GUTextbox(nullptr, 390, 32, 100, 13, 0, 0, LOGIN_WHITE);
    idBox_->maxLength_ = BOX_BYTES;
    // Letters and digits only, so a typed id cannot contain the tab that separates the fields of
    // the login text.
    idBox_->inputMask_ = GUTextbox::MASK_DIGITS | GUTextbox::MASK_LETTERS;
    loginPanel_->addChild(idBox_, ID_ID_BOX);
    passwordBox_ = new GUTextbox(nullptr, 568, 32, 100, 13, 0, 0, LOGIN_WHITE);
    passwordBox_->maxLength_ = BOX_BYTES;
    passwordBox_->inputMask_ = GUTextbox::MASK_PASSWORD | GUTextbox::MASK_PRINTABLE;
    loginPanel_->addChild(passwordBox_, ID_PASSWORD_BOX);
    rememberBox_ = new Vantrel::GUCheckBox(sliceTex_, 694, 86, 13, 13, 717, 398, 730, 398, LOGIN_WHITE);
    loginPanel_->addChild(rememberBox_, ID_REMEMBER);
    loginPanel_->addChild(
        new GUButton(sliceTex_, 456, 64, 112, 39, 266, 398, 490, 398, 490, 398, LOGIN_WHITE), ID_LOGIN);

    agreementPanel_ = new GUPanel(nullptr, 356, 531, 313, 132, 0, 0, false, LOGIN_WHITE);
    addChild(agreementPanel_);
    agreementPanel_->addChild(new GUComponent(sliceTex_, 67, 48, 178, 13, 0, 437, LOGIN_WHITE));
    agreementPanel_->addChild(new GUComponent(sliceTex_, 0, 100, 313, 32, 289, 437, LOGIN_WHITE));
    agreementPanel_->addChild(
        new GUButton(windowTex_, 40, 82, 110, 38, 596, 839, 596, 877, 596, 877, LOGIN_WHITE), ID_AGREE);
    agreementPanel_->addChild(
        new GUButton(windowTex_, 164, 82, 110, 38, 596, 915, 596, 953, 596, 953, LOGIN_WHITE), ID_DISAGREE);

    exitDialog_ = new ExitPanel(inventTex_);
    addChild(exitDialog_);
    exitDialog_->createChildrenWithAtlas(inventTex_);
    popup_ = new ErrorPanel(inventTex_, false);
    addChild(popup_);
    popup_->createChildren();

    // Everything that belongs to a later state starts hidden, and step() reveals it when that
    // state comes. A new panel that is not part of the first look belongs in this list.
    for (GUComponent* hidden :
         {static_cast<GUComponent*>(termsPanel_), static_cast<GUComponent*>(serverPanel_),
          static_cast<GUComponent*>(serverListButton_), serverListPicture_,
          static_cast<GUComponent*>(connectingPanel_), static_cast<GUComponent*>(failedPanel_),
          static_cast<GUComponent*>(loginPanel_), static_cast<GUComponent*>(agreementPanel_),
          static_cast<GUComponent*>(exitDialog_), static_cast<GUComponent*>(popup_)})
        hidden->setVisible(false);
    for (Row& r : rows_) {
        r.button->setVisible(false);
        r.name->setVisible(false);
        r.status->setVisible(false);
        r.spare->setVisible(false);
    }
    topHalf_->setVisible(true);
    bottomHalf_->setVisible(true);
    for (size_t k = 0; k < sizeof LOGIN_TERMS / sizeof LOGIN_TERMS[0]; ++k)
        termsLines_[k]->setText(Platform::utf8ToCp949(LOGIN_TERMS[k]).c_str(), 0);
    termsLines_[15]->setText("", 0);
    termsLines_[16]->setText("", 0);
}

// The cursor is drawn after the controls so that it lies over them. step() follows the drawing, so
// what it changes is seen in the next frame.
void LoginWindow::onFrame(void* window) {
    auto* self = static_cast<LoginWindow*>(window);
    Vantrel::GUWindow::drawUi(self);
    CursorManager::instance().draw();
    self->step();
    DelayedCommandQueue::instance().fireDueEffects();
}

void LoginWindow::placeHalves(int topY, int bottomY) {
    topHalf_->setPosition(0, topY);
    bottomHalf_->setPosition(0, bottomY);
}

// Restores the picture the screen opens with. It leaves loginState_ alone: step() moves on from it
// by itself, while onLoginReply() may call it and stay in the current state.
void LoginWindow::firstLook() {
    placeHalves(0, 326);
    background_->setVisible(true);
    termsPanel_->setVisible(false);
    serverPanel_->setVisible(false);
    serverListButton_->setVisible(false);
    serverListPicture_->setVisible(false);
    loginPanel_->setVisible(false);
    logo_->setVisible(true);
    updateTransform();
}

void LoginWindow::showPopup(const char* utf8, uint32_t ms) {
    popup_->showText(Platform::utf8ToCp949(utf8).c_str(), true, false, ms);
}

// Needs serverList_ to hold at least serverCount_ entries. Three servers show rows 0 to 2 and hide
// the others; a count of 0 or the failure value -1 hides every row. Servers past the last row are
// not shown.
void LoginWindow::showRows() {
    const int shown = serverCount_ > ROWS ? ROWS : serverCount_;
    for (int i = 0; i < ROWS; ++i) {
        Row& r = rows_[i];
        const bool visible = i < shown;
        r.button->setVisible(visible);
        r.name->setVisible(visible);
        r.status->setVisible(visible);
        r.spare->setVisible(visible);
        if (!visible) continue;
        const ServerListEntry& e = serverList_[static_cast<size_t>(i)];
        r.name->setText(serverNameText(e.serverNo, settings_).c_str(), 0);
        r.status->setText(serverStatusText(e), 0);
        r.spare->setText("", 0);
    }
}

// Going back to 11 shows the rows of the last list again, and as its count is still positive no
// list popup appears beside this notice. The notice's button then asks for a new list.
void LoginWindow::addressFailed() {
    connectingPanel_->setVisible(false);
    failedPanel_->setVisible(true);
    loginState_ = 11;
}

// A call runs one state at most, so a change of state takes effect in the next frame. States 4, 6,
// 12 and 16 have no case here: they wait for a click, a key or the server's reply.
void LoginWindow::step() {
    switch (loginState_) {
        case 1:
            slideOffset_ = 0;
            firstLook();
            // The first look hides the terms and shows the background; the slide starts from it.
            serverPanel_->setVisible(false);
            DelayedCommandQueue::instance().clearDelayedEffects();
            logo_->setTexturePos(0, 469);
            loginState_ = 2;
            break;
        case 2:
            // The halves part by 2 pixels a frame each: after ten frames the offset is 20, the top
            // half is at -20 and the bottom half at 346. The speed thus follows the frame rate.
            slideOffset_ += 2;
            placeHalves(-slideOffset_, 326 + slideOffset_);
            if (slideOffset_ > SLIDE_SECOND_LOGO) logo_->setTexturePos(494, 469);
            updateTransform();
            if (slideOffset_ > SLIDE_END) loginState_ = 3;
            break;
        case 3:
            slideOffset_ = 0;
            // Fixed end positions, 222 pixels from the start on both sides (326 + 222 = 548), so
            // the result does not depend on where the last step of the slide stopped.
            placeHalves(-222, 548);
            termsPanel_->setVisible(true);
            agreementPanel_->setVisible(true);
            logo_->setVisible(true);
            serverPanel_->setVisible(false);
            serverListButton_->setVisible(false);
            serverListPicture_->setVisible(false);
            updateTransform();
            loginState_ = 4;
            break;
        case 5:
            agreementPanel_->setVisible(false);
            loginPanel_->setVisible(true);
            updateTransform();
            loginState_ = 6;
            break;
        // Checks the form without touching the network. An empty field goes back to 6, where the
        // form still stands and waits; with both filled, the form makes way for the server list.
        case 7:
            if (idBox_->getText().empty()) {
                showPopup("아이디를 입력해야 합니다.", POPUP_MS);
                loginState_ = 6;
            } else if (passwordBox_->getText().empty()) {
                showPopup("패스워드를 입력해야 합니다.", POPUP_MS);
                loginState_ = 6;
            } else {
                loginPanel_->setVisible(false);
                termsPanel_->setVisible(false);
                updateTransform();
                loginState_ = 9;
            }
            break;
        case 9: {
            serverPanel_->setVisible(true);
            logo_->setVisible(false);
            serverListButton_->setVisible(true);
            serverListPicture_->setVisible(true);
            updateTransform();
            // The job gets its own copy, so the worker thread never reads a member of the window.
            const LoginServerSettings settings = settings_;
            listWorker_.start(
                ++listRequest_, [settings] { return fetchServerListFrom(settings); }, workerOrder_);
            // The next state is stored before the release. A worker held back until then cannot
            // publish while the state is still 9.
            loginState_ = 10;
            listWorker_.release();
            break;
        }
        case 10:
            // Empty while the exchange is still running, so the state stays at 10 and the next
            // frame asks again. Passing the current number drops the answer to an earlier request.
            if (std::optional<ServerListResult> r = listWorker_.take(listRequest_)) {
                serverCount_ = r->count;
                // Only a list with servers replaces the old one; for a count of 0 or below, state
                // 11 clears it.
                if (r->count > 0) serverList_ = std::move(r->entries);
                loginState_ = 11;
            }
            break;
        case 11:
            if (serverCount_ == 0) {
                showPopup("모든서버가 점검중입니다.", POPUP_MS);
            } else if (serverCount_ < 0) {
                showPopup("서버와 연결을 실패하였습니다.", POPUP_MS);
            }
            // A failed or empty list leaves no row of an earlier list showing.
            if (serverCount_ <= 0) serverList_.clear();
            showRows();
            updateTransform();
            loginState_ = 12;
            break;
        case 13: {
            // Settings and server number are both copied for the worker, as for the list: a later
            // click may change serverNo_ while the fetch runs.
            const LoginServerSettings settings = settings_;
            const int serverNo = serverNo_;
            addressWorker_.start(
                ++addressRequest_,
                [settings, serverNo] { return fetchServerAddressFrom(settings, serverNo); }, workerOrder_);
            loginState_ = 14;
            addressWorker_.release();
            break;
        }
        case 14:
            // Set again in every frame of the wait; state 15 or addressFailed() hides it.
            connectingPanel_->setVisible(true);
            if (std::optional<ServerAddressResult> r = addressWorker_.take(addressRequest_)) {
                gameServerAddress_ = r->address;
                if (r->ok) {
                    loginState_ = 15;
                } else {
                    addressFailed();
                }
            }
            break;
        case 15: {
            // One block, reserved whole, so that no shorter copy of the password is left behind in a
            // block given back while the text grows.
            const std::string& id = idBox_->getText();
            const std::string& password = passwordBox_->getText();
            std::string text;
            // The 2 is for the tabs: an id of 5, a password of 8 and an address of 15 bytes need
            // 30. Without the full reserve an append could move the text to a new block.
            text.reserve(id.size() + password.size() + gameServerAddress_.size() + 2);
            text.append(id).append(1, '\t').append(password).append(1, '\t').append(gameServerAddress_);
            // The cut falls on the end of the text, so an overlong login loses part of the address
            // first.
            if (text.size() > LOGIN_TEXT_LIMIT) text.resize(LOGIN_TEXT_LIMIT);
            // An address the network refuses is a failed fetch: connecting to it would only wait
            // for the 30 s timer.
            const bool prepared = !gameServerAddress_.empty() && port().setConnection(text);
            // The network holds the login now (or refused it); no other copy of the password stays:
            // the panel is hidden and a new try starts from an empty password box.
            Tovask::bigWipe(1, text.capacity(), static_cast<void*>(text.data()));
            forgetPassword();
            // Tested after the wiping, so that the password is gone on the failing path as well.
            // The player then has to type it again.
            if (!prepared) {
                addressFailed();
                break;
            }
            connectGameServer();
            // Limits the wait for a reply: when the time is up, the command reaches handleEvent(),
            // which ends the screen, in the login error if no login was accepted.
            ScreenServices::current().queueDelayedCommand(LOGIN_WAIT_MS, ExitPanel::COMMAND_END_LOOP);
            connectingPanel_->setVisible(false);
            loginState_ = 16;
            break;
        }
        default:
            break;
    }
}

void LoginWindow::connectGameServer() {
    port().openConnection();
}

// The view's callback holds a plain pointer to this window, so the view has to leave the engine
// before the window is destroyed.
void LoginWindow::finish() {
    Vantrel::Engine::instance().removeView(getView());
}

// The old box lets go first, so that the box gaining the focus has the last word. loseFocus() is
// called only on a box that has it, but the flag is cleared either way.
void LoginWindow::focusBox(GUTextbox* gains, GUTextbox* loses) {
    if (loses->hasFocus()) loses->loseFocus();
    loses->setFocus(false);
    gains->gainFocus();
    gains->setFocus(true);
}

// The base class sees each event first, so a control has already reacted when the keys and clicks
// are looked at here. Its answer is passed on for whatever this window does not handle itself.
bool LoginWindow::handleEvent(Vantrel::Event* event) {
    const bool taken = Vantrel::GUWindow::handleEvent(event);
    if (event->type == Vantrel::EVENT_KEY_DOWN) {
        if (event->args[0] == Vantrel::KEY_TAB) {
            if (idBox_->hasFocus())
                focusBox(passwordBox_, idBox_);
            else
                focusBox(idBox_, passwordBox_);
            return true;
        }
        // Counts only while the form is waiting; in any other state Enter must not push the screen
        // back to the form's check.
        if (event->args[0] == Vantrel::KEY_ENTER && loginState_ == 6) {
            loginState_ = 7;
            return true;
        }
        if (event->args[0] == Vantrel::KEY_PRINT_SCREEN) {
            port().takeScreenshot();
            return true;
        }
        return taken;
    }
    // Needs a control to have taken the click: getActiveId() is then the one it landed on, and a
    // click beside the controls starts nothing.
    if (event->type == Vantrel::EVENT_MOUSE_CLICK && event->args[2] == 1 && taken) {
        onControl(getActiveId());
        return true;
    }
    if (event->type == Vantrel::EVENT_COMMAND && event->args[0] == Vantrel::CMD_END_SCREEN) {
        // A login the server never accepted must not lead into loading: the 30 s timer or a
        // refusal that kept the first look ends in the login error instead.
        GameState& gs = GameState::instance();
        if (gs.state() == STATE_LOAD && !loginAccepted_) {
            gs.setState(STATE_ERROR);
            gs.setError(ERR_LOGIN);
        }
        port().stopEngine();
        return true;
    }
    return taken;
}

// Mostly just sets loginState_; the work follows when step() next runs, so a click never starts an
// exchange from inside event handling.
void LoginWindow::onControl(int id) {
    switch (id) {
        case ID_QUIT:
        // Opens the question only; the state stays as it is, so closing the dialog leaves the
        // screen where it was.
        case ID_DISAGREE:
            exitDialog_->setVisible(true);
            break;
        case ID_LOGIN:
            loginState_ = 7;
            [[fallthrough]];
        case ID_REMEMBER:
            // Reached from the login button as well as from the check box. Saving an empty text
            // while the box is unchecked forgets the id, and the next create() then starts in the
            // id box.
            OptionSettings::instance().saveId(rememberBox_->isChecked() ? idBox_->getText() : std::string());
            break;
        case ID_SERVER_LIST:
            // Ignored while a list is fetched and from the address fetch on: a new list there would
            // restart the screen under a login already under way.
            if (loginState_ < 10 || loginState_ > 12) break;
            if (loginState_ != 10) loginState_ = 9;
            break;
        case ID_ID_BOX:
            focusBox(idBox_, passwordBox_);
            break;
        case ID_PASSWORD_BOX:
            focusBox(passwordBox_, idBox_);
            break;
        case ID_AGREE:
            loginState_ = 5;
            break;
        // Gives up waiting for the address. The worker may still finish, but its result is
        // collected in state 14 only, and by then a new request has a new number, so the old
        // address is never used.
        case ID_CONNECTING_OK:
            connectingPanel_->setVisible(false);
            loginState_ = 9;
            break;
        case ID_FAILED_OK:
            failedPanel_->setVisible(false);
            loginState_ = 9;
            break;
        default:
            // Rows can be chosen in state 12 only, when the list shown is the one in serverList_;
            // a click during a fetch is ignored.
            if (id >= ID_ROW && id < ID_ROW + ROWS && loginState_ == 12) {
                const int row = id - ID_ROW;
                // With two servers, row 2 is refused. Both the count and the vector are checked
                // because the index below relies on the vector.
                if (row >= serverCount_ || static_cast<size_t>(row) >= serverList_.size()) break;
                const ServerListEntry& e = serverList_[static_cast<size_t>(row)];
                if (!serverSelectable(e)) break;
                // The number goes to two places: serverNo_ selects the port of the address fetch,
                // and the game state keeps it beyond this window.
                serverNo_ = e.serverNo;
                GameState::instance().setServer(e.serverNo);
                loginState_ = 13;
            }
            break;
    }
}

// Called when the login has been handed over and again on every reply. Both places have to be
// wiped: clearing just the box would leave the password in the text entry.
void LoginWindow::forgetPassword() {
    passwordBox_->wipeText();
    // The text entry keeps the last text typed, whichever box it was bound to.
    ImeInput::instance().wipe();
}

void LoginWindow::onLoginReply(int code) {
    // The next try starts from an empty password, not the refused one with the new typing after it.
    forgetPassword();
    const int notice = loginReplyNotice(code);
    if (notice != 0) popup_->show(notice, true, false, REPLY_NOTICE_MS);
    // These two replies start the screen over from the slide, with the terms to be agreed to
    // again. For any other code loginState_ is kept: the first look returns, with a popup if the
    // code has a notice.
    if (code == 202 || code == 203) {
        loginState_ = 1;
        return;
    }
    firstLook();
}
