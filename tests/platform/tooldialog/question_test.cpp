// The tools' question boxes: a script answers in the tests; with nobody to see the box (the stderr
// mode) the answer is the one that changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window.h"

namespace {

using Platform::MessageBoxAnswer;
using Platform::MessageBoxButtons;

// Checks both ways a question is answered without a person: by an installed script, and by the
// stderr mode, which declines and prints the question. The script records what it was asked here,
// so the test can compare the caption and text that reached it.
std::vector<std::string> questionsAsked;

MessageBoxAnswer answerYesOrOk(const char* caption, const char* text, MessageBoxButtons buttons) {
    questionsAsked.push_back(std::string(caption) + "|" + text);
    return buttons == MessageBoxButtons::YES_NO ? MessageBoxAnswer::YES : MessageBoxAnswer::OK;
}

TEST(QuestionBox, AScriptAnswersAndTheStderrModeDeclines) {
    const bool wasStderr = Platform::messageBoxToStderr();
    Platform::setMessageBoxScript(answerYesOrOk);
    EXPECT_EQ(Platform::askMessageBox("", "\xC0\xFA\xC0\xE5?", MessageBoxButtons::OK_CANCEL),
              MessageBoxAnswer::OK);
    EXPECT_EQ(Platform::askMessageBox("c", "t", MessageBoxButtons::YES_NO), MessageBoxAnswer::YES);
    // Both questions arrive in order, and the bytes above 0x7F reach the script unchanged.
    EXPECT_EQ(questionsAsked, (std::vector<std::string>{"|\xC0\xFA\xC0\xE5?", "c|t"}));
    // The script is taken away so that the stderr mode gives the next answers.
    Platform::setMessageBoxScript(nullptr);
    Platform::setMessageBoxToStderr(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Platform::askMessageBox("", "save?", MessageBoxButtons::OK_CANCEL), MessageBoxAnswer::CANCEL);
    EXPECT_EQ(Platform::askMessageBox("", "overwrite?", MessageBoxButtons::YES_NO), MessageBoxAnswer::NO);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("[question] save? (answered Cancel)"), std::string::npos) << said;
    EXPECT_NE(said.find("[question] overwrite? (answered No)"), std::string::npos) << said;
    // The mode outlives this test, so the value found at the start is put back.
    Platform::setMessageBoxToStderr(wasStderr);
}

}  // namespace
