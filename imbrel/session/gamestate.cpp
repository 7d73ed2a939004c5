/*
 * Holds the main loop's next state with the error, exit reason and server stored beside it, and
 * turns error and reason codes into the texts shown to the player. The texts come from UTF-8
 * tables that are converted to CP949 together on first use and then kept for the program's life.
 * GameState does not call the text functions: a caller passes the stored error and reason to
 * errorStateText for the first box, and to errorHelpFor and then errorHelpText for the second.
 */
#include "imbrel/session/gamestate.h"

#include <cstring>

#include "platform/pcodepage.h"

namespace {

// The texts are written here in UTF-8 for the reader and kept in CP949 once converted.
const char* const ERROR_CAPTIONS_UTF8[] = {
    "ZERATH [ DirectX error ] - 다이렉트X에 문제가 발생했습니다.",
    "ZERATH [ engine error ] - 게임엔진에 문제가 발생했습니다.",
    "ZERATH [ login error ] - 로그인할때 문제가 발생했습니다.",
    "ZERATH [ create window error ] - 화면생성에 문제가 발생했습니다.",
    "ZERATH [ load error ] - 데이터로드에 문제가 발생했습니다.",
    "ZERATH [ select error ] - 선택창에 문제가 발생했습니다.",
    "ZERATH [ game error ] - 게임중 문제가 발생했습니다.",
    "ZERATH [ end error ] - 게임종료중 문제가 발생했습니다.",
    "ZERATH [ unknown error ] - 알수 없는 문제가 발생했습니다.",
};

// The codes have gaps (19 is followed by 101, 207 by 210), so a text is found by searching for its
// code and not by indexing with it.
struct ExitReasonEntry {
    int code;
    const char* text;
};

// Entry i here and reasons[i] in GameTextTables belong together: the code is matched in this table
// and the converted text taken from the other. Codes are unique; the search does not stop at a
// match, so of two equal codes the later would win.
const ExitReasonEntry EXIT_REASONS_UTF8[] = {
    {0, "게임이 종료 되었습니다"},
    {100, "게임이 종료 되었습니다"},
    {1, "중복사용자가 들어왔습니다"},
    {2, "서버가 서비스를 종료하였습니다"},
    {3, "해당 지역서버가 종료되었습니다"},
    {4, "서비스에 장애가 발생하였습니다(middle)"},
    {5, "서비스 과부하 상태입니다"},
    {6, "통신 인증에 문제가 있습니다"},
    {7, "서비스가 비정상 종료되었습니다"},
    {8, "네트워크 오류가 발생하였습니다"},
    {9, "통신 데이터에 문제가 발생하였습니다"},
    {10, "통신 데이터 오류로 종료되었습니다"},
    {11, "통신 데이터 오류로 종료되었습니다"},
    {12, "캐릭 선택에 문제가 발생하였습니다"},
    {13, "서버 상태에 문제가 있습니다"},
    {14, "서버 상태에 문제가 있습니다"},
    {15, "서버와의 연결이 끊어졌습니다"},
    {16, "이전의 게임 유저가 나가지 않았습니다"},
    {17, "로그인을 실패하였습니다"},
    {18, "서버 점검을 위해 서비스가 중지 중입니다"},
    {19, "관리자로부터 수정을 위한 게임종료"},
    {101, "해당 지역서버가 종료 ㅠㅠ"},
    {102, "해당 지역서버 네트워크 오류가 발생 ㅠㅠ"},
    {103, "해당 지역서버 캐릭터 오류가 발생 ㅠㅠ"},
    {104, "해당 지역서버 전송 오류가 발생 ㅠㅠ"},
    {105, "해당 지역서버 오류 발생 ㅠㅠ"},
    {106, "게임이 종료 오류 발생 ㅠㅠ"},
    {200, "입력값에 문제가 있습니다"},
    {201, "처리를 싶패하였습니다"},
    {202, "아이디가 잘못되었습니다"},
    {203, "비밀번호가 잘못되었습니다"},
    {204, "사용이 제한되었습니다 <운영팀에 문의>"},
    {205, "서버에 장애가 발생하였습니다"},
    {206, "중복된 유저가 있습니다"},
    {207, "관리자가 수정중 있습니다"},
    {210, "데이터 서버가 종료되었습니다"},
    {211, "서비스가 제한되어 있습니다"},
    {212, "캐릭터 이름에 알수없는 문자가 있습니다"},
};

const char* const UNKNOWN_EXIT_REASON_UTF8 = "알수없는 에러로 클라이언트가 종료되었습니다";

// The CP949 copies of the tables above. `reasons` sizes itself from its source table, but the 9 of
// `captions` is written out here and in the loop, so a new error code needs both changed along
// with ERR_UNKNOWN, which has to stay the last index.
struct GameTextTables {
    std::string captions[9];
    std::string reasons[sizeof EXIT_REASONS_UTF8 / sizeof EXIT_REASONS_UTF8[0]];
    std::string unknownReason;
    GameTextTables() {
        for (int i = 0; i < 9; ++i) captions[i] = Platform::utf8ToCp949(ERROR_CAPTIONS_UTF8[i]);
        for (size_t i = 0; i < sizeof EXIT_REASONS_UTF8 / sizeof EXIT_REASONS_UTF8[0]; ++i) {
            reasons[i] = Platform::utf8ToCp949(EXIT_REASONS_UTF8[i].text);
        }
        unknownReason = Platform::utf8ToCp949(UNKNOWN_EXIT_REASON_UTF8);
    }
};

// Built on the first call and not at program start, and never changed afterwards, so the c_str()
// pointers errorCaptionText returns stay valid.
const GameTextTables& gameTexts() {
    static const GameTextTables tables;
    return tables;
}

}  // namespace

GameState& GameState::instance() {
    static GameState state;
    return state;
}

void GameState::reset() {
    state_ = STATE_INIT;
    error_ = ERR_UNKNOWN;
    reason_ = 0;
    server_ = 0;
}

const char* errorCaptionText(int error) {
    // Both -1 and 9 become 8, which keeps the index inside the nine captions.
    if (error < 0 || error > ERR_UNKNOWN) error = ERR_UNKNOWN;
    return gameTexts().captions[error].c_str();
}

const char* exitReasonText(int code) {
    static char buffer[128];
    const GameTextTables& tables = gameTexts();
    // Starts on the fallback, so a code missing from the table, such as 208, ends with the
    // unknown-reason text.
    const std::string* text = &tables.unknownReason;
    for (size_t i = 0; i < sizeof EXIT_REASONS_UTF8 / sizeof EXIT_REASONS_UTF8[0]; ++i) {
        if (EXIT_REASONS_UTF8[i].code == code) text = &tables.reasons[i];
    }
    // Leaves room for the terminator: a 40-byte text is copied whole, one of 200 bytes is cut to
    // 127.
    const size_t n = text->size() < sizeof buffer - 1 ? text->size() : sizeof buffer - 1;
    std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
    return buffer;
}

std::string errorStateText(int error, int reason) {
    // The result is a std::string, so it survives the next overwrite of exitReasonText's buffer.
    // Error 8 with reason 15 gives the reason's text, error 8 with reason 0 the unknown-error
    // caption, and error 2 the login caption whatever the reason.
    if (error == ERR_UNKNOWN && reason != 0) return exitReasonText(reason);
    return errorCaptionText(error);
}

ErrorHelp errorHelpFor(int error, int reason) {
    // A lost login link, a connection lost in the game (reason 15) and every exit the server named
    // happened on the other side of the wire: the player's hardware has nothing to do with them.
    if (error == ERR_LOGIN || (error == ERR_UNKNOWN && reason != 0)) return ErrorHelp::SERVER;
    return ErrorHelp::CLIENT;
}

std::string errorHelpText(const std::string& support, ErrorHelp help) {
    std::string text;
    // `support` arrives in CP949 and is turned into UTF-8 to join the literals here, because the
    // finished text is converted back as a whole at the end; joining it unconverted would put it
    // through that conversion in the wrong encoding.
    const std::string supportLine =
        support.empty() ? std::string() : "고객지원(" + Platform::cp949ToUtf8(support) + ")";
    switch (help) {
        case ErrorHelp::SECOND_COPY:
            text = "제라스는 한 번에 하나만 실행할 수 있습니다.\n";
            text += "실행 중인 제라스를 먼저 끝낸 뒤에 다시 시작해 주십시오.";
            break;
        case ErrorHelp::DAMAGED_DATA:
            // Neither waiting nor the machine's details help here: the archive has to be made again,
            // and scripts/run makes it whenever it finds it missing or unusable.
            text = "제라스의 데이터 파일이 손상되어 읽을 수 없습니다.\n";
            text += "제라스를 받은 폴더에서 scripts/run 을 실행하면\n";
            text += "데이터를 다시 만든 뒤에 제라스를 시작합니다.";
            if (!supportLine.empty())
                text += "\n그래도 시작되지 않으면 " + supportLine + "으로 알려 주십시오.";
            break;
        case ErrorHelp::SERVER:
            text = "게임 서버와의 연결이 끝났습니다.\n";
            text += "다시 접속하실 때는 1분 정도 기다리신 뒤에 접속해 주십시오.";
            if (!supportLine.empty())
                text += "\n계속 접속할 수 없으면 " + supportLine + "으로 알려 주십시오.";
            break;
        case ErrorHelp::CLIENT:
            text = "제라스가 원활하게 실행되지 못했습니다.\n";
            text += "다시 접속하실 때는 1분 정도 기다리신 뒤에 접속해 주십시오.\n";
            text += "CPU 이름, RAM 용량, 그래픽 카드, 운영체제 버전과 오류가 발생한 상황을 적어\n";
            // The support line sits in the middle of the sentence here, and the words before and
            // after it still join when it is left out.
            if (!supportLine.empty()) text += supportLine + "으로 보내 주시면\n";
            text += "빠른 시일 안에 처리해 드리겠습니다.";
            break;
    }
    return Platform::utf8ToCp949(text);
}

std::string secondCopyLine() {
    return Platform::utf8ToCp949("제라스가 이미 실행 중입니다.");
}

std::string crashHelpText() {
    return Platform::utf8ToCp949(
        "비정상적으로 종료 되었습니다.\nZerath홈페이지 > 고객지원 > 버그신고 란에\n"
        "오류가 발생한 상황을 잘 적으셔서 신고를 해주시기 바랍니다.\n접수후 조속히 처리하겠습니다.");
}

std::string noticeCaption() {
    return Platform::utf8ToCp949("안내");
}

std::string errorCaption() {
    return Platform::utf8ToCp949("오류");
}
