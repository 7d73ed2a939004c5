// The game-state loop with recording doubles for the engine, the network and the screens: every
// state's pass, the error and crash paths with their boxes, the exit status and the texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "imbrel/effect/delayedcommands.h"
#include "imbrel/session/gameloop.h"
#include "imbrel/session/gamestate.h"
#include "platform/pcodepage.h"
#include "tovask/terrorlog.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vevent.h"

namespace {

std::string cp(const char* utf8) {
    return Platform::utf8ToCp949(utf8);
}

class NamedHandler : public Vantrel::EventHandler {
public:
    explicit NamedHandler(const char* name) : EventHandler(name, 1000, 0) {}
    bool handleEvent(Vantrel::Event*) override { return false; }
};

struct Box {
    std::string caption, text;
    BoxIcon icon;
};

class RecordingShell : public GameShell {
public:
    std::string openArchive() override {
        calls.push_back("archive");
        return archiveFailure;
    }
    void startSession() override { calls.push_back("session"); }
    Vantrel::EventHandler* networkHandler() override { return &net; }
    void registerHandler(Vantrel::EventHandler* h) override {
        calls.push_back("+" + h->name());
        registered.push_back(h);
    }
    void unregisterHandler(Vantrel::EventHandler* h) override {
        calls.push_back("-" + h->name());
        std::erase(registered, h);
    }
    bool initEngine() override {
        calls.push_back("init");
        return engineOk;
    }
    bool anotherCopyRuns() override { return anotherCopy; }
    bool initDevice(bool fullScreen) override {
        calls.push_back(fullScreen ? "device full" : "device windowed");
        return deviceOk;
    }
    void runEngine() override {
        calls.push_back("run " + std::to_string(GameState::instance().state()));
        if (onRun) onRun(++runs);
    }
    void shutdownEngine() override { calls.push_back("shutdown"); }
    void minimizeWindow() override { calls.push_back("minimize"); }
    void closeNetwork() override { calls.push_back("close"); }
    void sendLog(const std::string& text) override { logs.push_back(text); }
    void showBox(const std::string& caption, const std::string& text, BoxIcon icon) override {
        boxes.push_back({caption, text, icon});
    }
    std::string passPhrase() override { return phrase; }
    std::string supportAddress() override { return support; }
    bool windowClosed() override { return closeAtRun == runs; }
    // Asked to end once the call named `stopAfter` was made.
    bool stopRequested() override {
        return !stopAfter.empty() && std::find(calls.begin(), calls.end(), stopAfter) != calls.end();
    }

    NamedHandler net{"nethandler"};
    bool engineOk = true, deviceOk = true;
    bool anotherCopy = false;  // what a failed engine start says of another copy
    std::string archiveFailure;
    std::string phrase, support;
    std::function<void(int)> onRun;
    int runs = 0;
    int closeAtRun = 0;  // the run the window's close ends
    std::string stopAfter;
    std::vector<std::string> calls, logs;
    std::vector<Vantrel::EventHandler*> registered;
    std::vector<Box> boxes;
};

class RecordingScreen : public GameScreen {
public:
    RecordingScreen(const std::string& name, std::vector<std::string>& calls)
        : handler_(name.c_str()), calls_(calls) {}
    std::vector<Vantrel::EventHandler*> handlers() override { return {&handler_}; }
    void create() override { calls_.push_back("create " + handler_.name()); }
    void finish() override { calls_.push_back("finish " + handler_.name()); }

private:
    NamedHandler handler_;
    std::vector<std::string>& calls_;
};

class RecordingScreens : public ScreenFactory {
public:
    explicit RecordingScreens(std::vector<std::string>& calls) : calls_(calls) {}
    std::unique_ptr<GameScreen> makeScreen(int state) override {
        static const std::map<int, std::string> names = {{STATE_LOGIN, "Loginer"},
                                                         {STATE_LOAD, "Loader"},
                                                         {STATE_SELECT, "Selecter"},
                                                         {STATE_GAME, "Mainhander"}};
        return std::make_unique<RecordingScreen>(names.at(state), calls_);
    }
    // The screen being run, apart from the calls the tests compare.
    void screenStarted(int state, GameScreen* screen) override { running = {state, screen}; }
    void screenEnded(int state) override { running = {state, nullptr}; }
    std::pair<int, GameScreen*> running{-1, nullptr};

private:
    std::vector<std::string>& calls_;
};

class GameLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameState::instance().reset();
        DelayedCommandQueue::instance().clearDelayedEffects();
        Tovask::setDebugTraceCapture([this](int, const std::string& line) { traces.push_back(line); });
    }
    void TearDown() override {
        Tovask::setDebugTraceCapture(nullptr);
        GameState::instance().reset();
    }
    int runLoop(const std::optional<std::string>& commandLine = std::string(), bool localTest = false) {
        GameLoop loop(shell, screens);
        loop.setLocalTest(localTest);
        int status = loop.run(commandLine);
        registeredAtEnd = shell.registered.size();
        return status;
    }

    RecordingShell shell;
    RecordingScreens screens{shell.calls};
    std::vector<std::string> traces;
    size_t registeredAtEnd = 0;
};

TEST_F(GameLoopTest, SecondCopyEndsInEngineErrorWithBothBoxesAndStatusOne) {
    shell.engineOk = false;
    shell.anotherCopy = true;
    shell.support = "help@example.org";
    EXPECT_EQ(runLoop(), 1);
    EXPECT_EQ(GameState::instance().state(), STATE_END);
    ASSERT_EQ(shell.boxes.size(), 2u);
    EXPECT_EQ(shell.boxes[0].caption, cp("오류"));
    EXPECT_EQ(shell.boxes[0].text,
              cp("ZERATH [ engine error ] - 게임엔진에 문제가 발생했습니다.\n제라스가 이미 실행 중입니다."));
    EXPECT_EQ(shell.boxes[0].icon, BoxIcon::ERROR_ICON);
    EXPECT_EQ(shell.boxes[1].caption, cp("안내"));
    EXPECT_EQ(shell.boxes[1].icon, BoxIcon::INFORMATION_ICON);
    EXPECT_EQ(shell.boxes[1].text.rfind(cp("제라스는 한 번에 하나만 실행할 수 있습니다."), 0), 0u);
    EXPECT_EQ(shell.logs, std::vector<std::string>{shell.boxes[0].text});
    // The login window stays registered through the error path (the loop lets it go only as it is
    // destroyed, so nothing dangles); the engine is never shut down there and never run.
    const std::vector<std::string> expected = {"archive", "session",  "+nethandler", "+Loginer",
                                               "init",    "minimize", "close",       "-Loginer"};
    EXPECT_EQ(shell.calls, expected);
    EXPECT_EQ(registeredAtEnd, 2u);
}

// The notice says the data is damaged and how to make it again, never to wait or to send the
// machine's details.
TEST_F(GameLoopTest, AnUnusableArchiveEndsTheStartInTheLoadErrorNamingItAndHowToRebuild) {
    shell.archiveFailure = "data/data.vfs: cannot open";
    shell.support = "help@example.org";
    EXPECT_EQ(runLoop(), 1);
    EXPECT_EQ(GameState::instance().state(), STATE_END);
    ASSERT_EQ(shell.boxes.size(), 2u);
    EXPECT_EQ(shell.boxes[0].text,
              cp("ZERATH [ load error ] - 데이터로드에 문제가 발생했습니다.\ndata/data.vfs: cannot open"));
    EXPECT_EQ(shell.boxes[1].caption, cp("안내"));
    EXPECT_EQ(shell.boxes[1].text,
              cp("제라스의 데이터 파일이 손상되어 읽을 수 없습니다.\n"
                 "제라스를 받은 폴더에서 scripts/run 을 실행하면\n"
                 "데이터를 다시 만든 뒤에 제라스를 시작합니다.\n"
                 "그래도 시작되지 않으면 고객지원(help@example.org)으로 알려 주십시오."));
    // No screen, no engine: nothing a person could not use comes up.
    const std::vector<std::string> expected = {"archive", "minimize", "close"};
    EXPECT_EQ(shell.calls, expected);
}

// A request to end (SIGTERM) that comes during the start is taken at the next step: the rest of the
// start is not done, the login screen never runs (its first frame loads the fonts) and the program
// quits with status 0, no box.
TEST_F(GameLoopTest, ARequestToEndDuringTheStartQuitsBeforeTheNextStep) {
    using Calls = std::vector<std::string>;
    struct Case {
        const char* stopAfter;
        bool localTest;
        Calls calls;
    } cases[] = {
        {"archive", false, {"archive", "close", "shutdown"}},
        {"session", false, {"archive", "session", "close", "shutdown"}},
        {"init", false, {"archive", "session", "+nethandler", "+Loginer", "init", "close", "shutdown"}},
        {"device full",
         false,
         {"archive", "session", "+nethandler", "+Loginer", "init", "device full", "close", "shutdown"}},
        {"create Loginer",
         false,
         {"archive", "session", "+nethandler", "+Loginer", "init", "device full", "create Loginer",
          "finish Loginer", "-Loginer", "close", "shutdown"}},
        {"device windowed", true, {"archive", "session", "init", "device windowed", "close", "shutdown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAfter);
        GameState::instance().reset();
        RecordingShell one;
        RecordingScreens oneScreens{one.calls};
        one.stopAfter = c.stopAfter;
        one.phrase = "windowed";
        {
            GameLoop loop(one, oneScreens);
            loop.setLocalTest(c.localTest);
            EXPECT_EQ(loop.run(std::string(c.localTest ? "windowed" : "")), 0);
            EXPECT_EQ(one.calls, c.calls);
        }
        EXPECT_EQ(GameState::instance().state(), STATE_END);
        EXPECT_TRUE(one.boxes.empty());
        EXPECT_TRUE(one.registered.empty() || one.registered == std::vector<Vantrel::EventHandler*>{&one.net})
            << "the login screen's handler let go";
    }
}

TEST_F(GameLoopTest, DeviceFailureIsErrorThree) {
    shell.deviceOk = false;
    EXPECT_EQ(runLoop(), 1);
    ASSERT_EQ(shell.boxes.size(), 2u);
    EXPECT_EQ(shell.boxes[0].text, cp("ZERATH [ create window error ] - 화면생성에 문제가 발생했습니다."));
    // Without a support address its line is left out: five lines become four.
    EXPECT_EQ(std::count(shell.boxes[1].text.begin(), shell.boxes[1].text.end(), '\n'), 3);
}

TEST_F(GameLoopTest, EveryStateRunsItsScreenInOrderUntilQuit) {
    // Login, load, select, game, select again, then the player quits from select.
    shell.onRun = [](int run) {
        if (run == 5) GameState::instance().setState(STATE_QUIT);
    };
    EXPECT_EQ(runLoop(), 0);
    const std::vector<std::string> expected = {"archive",
                                               "session",
                                               "+nethandler",
                                               "+Loginer",
                                               "init",
                                               "device full",
                                               "create Loginer",
                                               "run 2",
                                               "finish Loginer",
                                               "-Loginer",
                                               "+Loader",
                                               "create Loader",
                                               "run 3",
                                               "finish Loader",
                                               "-Loader",
                                               "create Selecter",
                                               "+Selecter",
                                               "run 4",
                                               "finish Selecter",
                                               "-Selecter",
                                               "create Mainhander",
                                               "+Mainhander",
                                               "run 3",
                                               "finish Mainhander",
                                               "-Mainhander",
                                               "create Selecter",
                                               "+Selecter",
                                               "run 4",
                                               "finish Selecter",
                                               "-Selecter",
                                               "close",
                                               "shutdown"};
    EXPECT_EQ(shell.calls, expected);
    EXPECT_TRUE(shell.boxes.empty());
    // The network handler stays registered for good.
    EXPECT_EQ(registeredAtEnd, 1u);
    const std::vector<std::string> traced = {"game state 1\n", "game state 2\n", "game state 3\n",
                                             "game state 4\n", "game init\n",    "game state 3\n",
                                             "game state 5\n", "game state 7\n"};
    EXPECT_EQ(traces, traced);
}

// The local test: the device without a login window or the network handler, loading, then one main
// game whose end quits; the pass phrase still decides the window; a close while loading quits.
TEST_F(GameLoopTest, TheLocalTestGoesFromLoadingToOneMainGameAndQuits) {
    shell.phrase = "windowed";
    shell.onRun = [](int) {};
    shell.closeAtRun = -1;
    EXPECT_EQ(runLoop(std::string("windowed"), true), 0);
    const std::vector<std::string> expected = {
        "archive",           "session",           "init",        "device windowed",
        "+Loader",           "create Loader",     "run 4",       "finish Loader",
        "-Loader",           "create Mainhander", "+Mainhander", "run 5",
        "finish Mainhander", "-Mainhander",       "close",       "shutdown"};
    EXPECT_EQ(shell.calls, expected);
    EXPECT_EQ(registeredAtEnd, 0u);

    shell.calls.clear();
    shell.runs = 0;
    shell.closeAtRun = 1;
    GameState::instance().reset();
    EXPECT_EQ(runLoop(std::string(), true), 0);
    EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "create Mainhander"), 0);
    EXPECT_EQ(shell.calls.back(), "shutdown");

    // A device that cannot be made is the usual error.
    shell.calls.clear();
    shell.deviceOk = false;
    GameState::instance().reset();
    EXPECT_EQ(runLoop(std::string(), true), 1);
    ASSERT_EQ(shell.boxes.size(), 2u);
    EXPECT_EQ(shell.boxes[0].text, cp("ZERATH [ create window error ] - 화면생성에 문제가 발생했습니다."));
}

// A close of the window quits from every screen (the screens themselves end as after any run): the
// pump that saw it also ended the pass, so the next screen would run on without it.
TEST_F(GameLoopTest, ACloseInAnyScreenQuits) {
    struct Case {
        int closeAtRun;
        std::string lastRun;  // the last run, named by the way on it had before the quit
    } cases[] = {{1, "run 2"}, {2, "run 3"}, {3, "run 4"}, {4, "run 3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closeAtRun);
        GameState::instance().reset();
        RecordingShell closing;
        RecordingScreens closingScreens{closing.calls};
        closing.closeAtRun = c.closeAtRun;
        // Run 3 is select, 4 the game, 5 select again, which would quit by itself.
        closing.onRun = [](int run) {
            if (run == 5) GameState::instance().setState(STATE_QUIT);
        };
        GameLoop loop(closing, closingScreens);
        EXPECT_EQ(loop.run(std::string()), 0);
        std::vector<std::string> runs;
        for (const std::string& call : closing.calls)
            if (call.rfind("run ", 0) == 0) runs.push_back(call);
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.back(), c.lastRun);
        EXPECT_EQ(runs.size(), static_cast<size_t>(c.closeAtRun));
        EXPECT_EQ(closing.calls.back(), "shutdown");
    }
}

TEST_F(GameLoopTest, ExceptionInAScreenShowsTheCrashTextAndEndsWithStatusOne) {
    shell.onRun = [](int run) {
        if (run == 4) throw std::runtime_error("screen failed");
    };
    EXPECT_EQ(runLoop(), 1);
    ASSERT_EQ(shell.boxes.size(), 2u);
    EXPECT_EQ(shell.boxes[0].text, cp("ZERATH [ unknown error ] - 알수 없는 문제가 발생했습니다."));
    EXPECT_EQ(shell.boxes[1].caption, cp("안내"));
    EXPECT_EQ(shell.boxes[1].text, crashHelpText());
    EXPECT_NE(shell.boxes[1].text.find(cp("비정상적으로 종료 되었습니다.")), std::string::npos);
    // The engine exists by then and is shut down; the stored state is left as it was.
    EXPECT_EQ(shell.calls.back(), "shutdown");
    EXPECT_EQ(GameState::instance().state(), STATE_SELECT);
}

// The second box asks for the machine's details only where the client itself failed: a second copy
// and an ended or lost connection say what the player can do instead.
TEST_F(GameLoopTest, TheHelpBoxFitsWhatEndedTheGame) {
    struct Case {
        const char* name;
        bool engineOk, anotherCopy;
        int error, reason;  // stored after the second screen's run when the engine started
        const char* firstBox;
        const char* helpStarts;
        bool asksForTheMachine;
    };
    const Case cases[] = {
        {"second copy", false, true, 0, 0,
         "ZERATH [ engine error ] - 게임엔진에 문제가 발생했습니다.\n제라스가 이미 실행 중입니다.",
         "제라스는 한 번에 하나만 실행할 수 있습니다.", false},
        {"no window", false, false, 0, 0, "ZERATH [ engine error ] - 게임엔진에 문제가 발생했습니다.",
         "제라스가 원활하게 실행되지 못했습니다.", true},
        {"connection lost in the game", true, false, ERR_UNKNOWN, 15, "서버와의 연결이 끊어졌습니다",
         "게임 서버와의 연결이 끝났습니다.", false},
        {"the server ended the game", true, false, ERR_UNKNOWN, 3, "해당 지역서버가 종료되었습니다",
         "게임 서버와의 연결이 끝났습니다.", false},
        {"connection lost at login", true, false, ERR_LOGIN, 0,
         "ZERATH [ login error ] - 로그인할때 문제가 발생했습니다.", "게임 서버와의 연결이 끝났습니다.",
         false},
        {"unknown error", true, false, ERR_UNKNOWN, 0,
         "ZERATH [ unknown error ] - 알수 없는 문제가 발생했습니다.",
         "제라스가 원활하게 실행되지 못했습니다.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameState::instance().reset();
        RecordingShell one;
        RecordingScreens oneScreens{one.calls};
        one.engineOk = c.engineOk;
        one.anotherCopy = c.anotherCopy;
        one.support = "help@example.org";
        one.onRun = [&c](int run) {
            if (run == 2) {
                GameState::instance().setState(STATE_ERROR);
                GameState::instance().setError(c.error);
                GameState::instance().setReason(c.reason);
            }
        };
        GameLoop loop(one, oneScreens);
        EXPECT_EQ(loop.run(std::string()), 1);
        ASSERT_EQ(one.boxes.size(), 2u);
        EXPECT_EQ(one.boxes[0].text, cp(c.firstBox));
        EXPECT_EQ(one.boxes[1].text.rfind(cp(c.helpStarts), 0), 0u)
            << Platform::cp949ToUtf8(one.boxes[1].text);
        EXPECT_EQ(one.boxes[1].text.find("CPU") != std::string::npos, c.asksForTheMachine);
        // Where to write stays in every help that asks the player to tell.
        if (c.asksForTheMachine) {
            EXPECT_NE(one.boxes[1].text.find("help@example.org"), std::string::npos);
        }
    }
}

TEST_F(GameLoopTest, ErrorStateAfterAScreenShowsTheStoredReason) {
    shell.onRun = [](int run) {
        if (run == 4) {
            GameState::instance().setState(STATE_ERROR);
            GameState::instance().setReason(3);
        }
    };
    EXPECT_EQ(runLoop(), 1);
    ASSERT_EQ(shell.boxes.size(), 2u);
    EXPECT_EQ(shell.boxes[0].text, cp("해당 지역서버가 종료되었습니다"));
}

// Developer mode (the pass phrase) runs windowed, and the views the screens make show the frame
// counter and the statistics report; any other start shows neither.
TEST_F(GameLoopTest, OnlyTheExactPassPhraseRunsWindowed) {
    struct Case {
        const char* phrase;
        const char* commandLine;
        const char* device;
    };
    const Case cases[] = {
        {"open sesame", "open sesame", "device windowed"},
        {"open sesame", "open sesame ", "device full"},
        {"open sesame", "Open Sesame", "device full"},
        {"open sesame", "", "device full"},
        {"", "", "device full"},
    };
    // A command line that did not convert whole matches nothing, not even an empty phrase.
    shell.phrase = "";
    shell.onRun = [](int) { GameState::instance().setState(STATE_QUIT); };
    EXPECT_EQ(runLoop(std::nullopt), 0);
    EXPECT_EQ(shell.calls[5], "device full");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.commandLine + "'");
        GameState::instance().reset();
        shell.calls.clear();
        shell.phrase = c.phrase;
        bool counter = false, statistics = false;
        shell.onRun = [&](int) {
            Vantrel::GView view;
            counter = view.isCounterShown();
            statistics = view.isStatisticsOn();
            GameState::instance().setState(STATE_QUIT);
        };
        EXPECT_EQ(runLoop(c.commandLine), 0);
        ASSERT_GE(shell.calls.size(), 6u);
        EXPECT_EQ(shell.calls[5], c.device);
        const bool developer = std::string(c.device) == "device windowed";
        EXPECT_EQ(counter, developer);
        EXPECT_EQ(statistics, developer);
    }
    Vantrel::GView::setDeveloperOverlay(false);
}

TEST(GameTexts, ErrorStateTextChoosesReasonOnlyWithErrorEight) {
    struct Case {
        int error, reason;
        const char* text;
    };
    const Case cases[] = {
        {8, 3, "해당 지역서버가 종료되었습니다"},
        {2, 3, "ZERATH [ login error ] - 로그인할때 문제가 발생했습니다."},
        {8, 0, "ZERATH [ unknown error ] - 알수 없는 문제가 발생했습니다."},
        {8, 100, "게임이 종료 되었습니다"},
        {8, 15, "서버와의 연결이 끊어졌습니다"},
        {8, 208, "알수없는 에러로 클라이언트가 종료되었습니다"},
        {8, -1, "알수없는 에러로 클라이언트가 종료되었습니다"},
        {8, 212, "캐릭터 이름에 알수없는 문자가 있습니다"},
        {3, 0, "ZERATH [ create window error ] - 화면생성에 문제가 발생했습니다."},
        {42, 0, "ZERATH [ unknown error ] - 알수 없는 문제가 발생했습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + "/" + std::to_string(c.reason));
        EXPECT_EQ(errorStateText(c.error, c.reason), cp(c.text));
    }
    // Reasons 0 and 100 share one text.
    EXPECT_STREQ(std::string(exitReasonText(0)).c_str(), exitReasonText(100));
}

}  // namespace
