/*
 * Draws the tools' dialogs with ImGui and turns mouse and keyboard input into messages for their
 * procedures. Input arrives between frames; frame() hands it to ImGui and draws the dialogs, and a
 * control that was used changes its own data and queues a message. The messages are sent after the
 * ImGui frame has closed, and the colour chooser's callbacks run after them. In Korean mode jamo
 * keys go to a composer first, so a syllable enters an edit only when it is committed. ImGui work
 * is done in a context of the object's own, and the caller's is put back afterwards.
 */
#include "platform/tooldialog/toolui.h"

#include <SDL_scancode.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/pcodepage.h"
#include "platform/tooldialog/imguiscope.h"
#include "tovask/tlog.h"

namespace Platform {

namespace {

// The US layout's characters of the keys that type, without and with Shift.
struct TypedKey {
    int scancode;
    char plain;
    char shifted;
};
// The keypad keys carry the same character twice, so Shift makes no difference to them.
constexpr TypedKey TYPED_KEYS[] = {
    {SDL_SCANCODE_1, '1', '!'},
    {SDL_SCANCODE_2, '2', '@'},
    {SDL_SCANCODE_3, '3', '#'},
    {SDL_SCANCODE_4, '4', '$'},
    {SDL_SCANCODE_5, '5', '%'},
    {SDL_SCANCODE_6, '6', '^'},
    {SDL_SCANCODE_7, '7', '&'},
    {SDL_SCANCODE_8, '8', '*'},
    {SDL_SCANCODE_9, '9', '('},
    {SDL_SCANCODE_0, '0', ')'},
    {SDL_SCANCODE_SPACE, ' ', ' '},
    {SDL_SCANCODE_MINUS, '-', '_'},
    {SDL_SCANCODE_EQUALS, '=', '+'},
    {SDL_SCANCODE_LEFTBRACKET, '[', '{'},
    {SDL_SCANCODE_RIGHTBRACKET, ']', '}'},
    {SDL_SCANCODE_BACKSLASH, '\\', '|'},
    {SDL_SCANCODE_SEMICOLON, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, '\'', '"'},
    {SDL_SCANCODE_GRAVE, '`', '~'},
    {SDL_SCANCODE_COMMA, ',', '<'},
    {SDL_SCANCODE_PERIOD, '.', '>'},
    {SDL_SCANCODE_SLASH, '/', '?'},
    {SDL_SCANCODE_KP_0, '0', '0'},
    {SDL_SCANCODE_KP_1, '1', '1'},
    {SDL_SCANCODE_KP_2, '2', '2'},
    {SDL_SCANCODE_KP_3, '3', '3'},
    {SDL_SCANCODE_KP_4, '4', '4'},
    {SDL_SCANCODE_KP_5, '5', '5'},
    {SDL_SCANCODE_KP_6, '6', '6'},
    {SDL_SCANCODE_KP_7, '7', '7'},
    {SDL_SCANCODE_KP_8, '8', '8'},
    {SDL_SCANCODE_KP_9, '9', '9'},
    {SDL_SCANCODE_KP_PERIOD, '.', '.'},
    {SDL_SCANCODE_KP_MINUS, '-', '-'},
    {SDL_SCANCODE_KP_PLUS, '+', '+'},
};

// Returns 0 for a key that types nothing. SDL numbers the letters A to Z in a row, so
// SDL_SCANCODE_C gives 'a' + 2, which is 'c', or 'C' with Shift; other keys are looked up in the
// table.
char typedCharacter(int scancode, bool shift) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<char>((shift ? 'A' : 'a') + (scancode - SDL_SCANCODE_A));
    for (const TypedKey& k : TYPED_KEYS)
        if (k.scancode == scancode) return shift ? k.shifted : k.plain;
    return 0;
}

// The label of a control: its text shown, its id keeping it apart from controls of the same text.
std::string labelOf(const ToolControl& c) {
    // ImGui draws a label up to the "##" but identifies the item by the whole string: "OK" with id
    // 5 becomes "OK##5" and shows as "OK".
    return cp949ToUtf8(c.text) + "##" + std::to_string(c.id);
}

// For items that show no label: a prefix of "##edit" and id 7 give "##edit7", which stays the same
// item whatever text the edit holds.
std::string idLabel(const char* prefix, int id) {
    return std::string(prefix) + std::to_string(id);
}

// Red goes into the lowest byte, then green, then blue. Adding 0.5 rounds to the nearest step:
// {1.0, 0.5, 0.0} gives bytes 255, 128 and 0, packed as 0x80FF.
uint32_t packColour(const float rgb[3]) {
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return byte(rgb[0]) | (byte(rgb[1]) << 8) | (byte(rgb[2]) << 16);
}

}  // namespace

ToolUi::ToolUi() {
    // Put back at the end, even when null, so that creating a ToolUi leaves other ImGui work with
    // the context it had.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // With no file names ImGui neither saves window places to disk nor writes its default log
    // file.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Keys by SDL scancode, as the SDL backend maps them: the tests and the window feed the same.
    io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
    io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
    io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
    io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
    io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
    io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
    io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
    io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
    io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
    ImGui::StyleColorsDark();
    ImGui::SetCurrentContext(previous);
}

ToolUi::~ToolUi() {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::DestroyContext(context_);
    // When the destroyed context was the current one, putting it back would leave ImGui pointing
    // at freed memory.
    if (previous != context_) ImGui::SetCurrentContext(previous);
}

bool ToolUi::loadFont(const std::string& path, float pixels) {
    ImGuiContextScope scope(context_);
    ImGuiIO& io = ImGui::GetIO();
    std::ifstream probe(path, std::ios::binary);
    // Checked before the atlas is cleared, so an unreadable path leaves the font in use as it was.
    // It also keeps a missing file away from AddFontFromFileTTF(), which asserts on one.
    if (path.empty() || !probe) {
        Tovask::logWrite("ToolUi", Tovask::LOG_WARNING,
                         ("ToolUi::loadFont() cannot read " + path + "\n").c_str(), -1);
        return false;
    }
    io.Fonts->Clear();
    ImFont* font =
        io.Fonts->AddFontFromFileTTF(path.c_str(), pixels, nullptr, io.Fonts->GetGlyphRangesKorean());
    if (font == nullptr) {
        // The earlier fonts are already gone here, so ImGui's built-in font takes their place.
        io.Fonts->Clear();
        io.Fonts->AddFontDefault();
        return false;
    }
    unsigned char* pixelsOut = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the atlas at once, which gives fontHasGlyphs() its glyphs to
    // look up; the pixels themselves are not used here.
    io.Fonts->GetTexDataAsRGBA32(&pixelsOut, &w, &h);
    fontLoaded_ = true;
    return true;
}

bool ToolUi::fontHasGlyphs(const std::string& cp949) const {
    if (!fontLoaded_) return false;
    ImGuiContextScope scope(context_);
    ImFont* font = ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
    if (font == nullptr) return false;
    for (size_t i = 0; i < cp949.size(); ++i) {
        const unsigned char lead = static_cast<unsigned char>(cp949[i]);
        uint32_t c = lead;
        // A byte from 0x80 up leads a two-byte character, and the loop steps over its second byte.
        // A lead byte at the very end, a pair that converts to 0, and a code above 0xFFFF all make
        // the answer false.
        if (lead >= 0x80) {
            if (i + 1 >= cp949.size()) return false;
            c = cp949PairToUnicode(lead, static_cast<unsigned char>(cp949[++i]));
            if (c == 0 || c > 0xFFFF) return false;
        }
        // Control characters need no glyph. FindGlyph() would hand back the fallback glyph for a
        // missing character and hide the gap, so the lookup without fallback is used.
        if (c >= 0x20 && font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) return false;
    }
    return true;
}

// The list holds plain pointers and does not own the dialogs. Adding null, or a dialog that is
// already listed, changes nothing.
void ToolUi::addDialog(ToolDialog* dialog) {
    if (dialog != nullptr && !hasDialog(dialog)) dialogs_.push_back(dialog);
}

// Clears the state kept under the dialog's address, queued messages included, so that a new dialog
// allocated at the same address does not take over an old drag, focus flag or edit. Messages that
// frame() has already taken out of the queue are stopped there by hasDialog().
void ToolUi::removeDialog(ToolDialog* dialog) {
    dialogs_.erase(std::remove(dialogs_.begin(), dialogs_.end(), dialog), dialogs_.end());
    pending_.erase(
        std::remove_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.first == dialog; }),
        pending_.end());
    for (auto it = edits_.begin(); it != edits_.end();)
        it = it->first.first == dialog ? edits_.erase(it) : std::next(it);
    focused_.erase(dialog);
    for (auto it = thumbs_.begin(); it != thumbs_.end();)
        it = it->first.first == dialog ? thumbs_.erase(it) : std::next(it);
    for (auto it = rects_.begin(); it != rects_.end();)
        it = std::get<0>(it->first) == dialog ? rects_.erase(it) : std::next(it);
}

bool ToolUi::hasDialog(const ToolDialog* dialog) const {
    return std::find(dialogs_.begin(), dialogs_.end(), dialog) != dialogs_.end();
}

void ToolUi::mouseMove(float x, float y) {
    ImGuiContextScope scope(context_);
    ImGui::GetIO().MousePos = ImVec2(x, y);
}

void ToolUi::mouseButton(int button, bool down) {
    if (button < 0 || button > 4) return;
    // A click ends the composition where it was typed, before the focus moves.
    if (down) flushComposition();
    mouseHeld_[button] = down;
    // Remembered apart from the held state, so that a button pushed and let go between two frames
    // still counts as a click.
    if (down) mousePressed_[button] = true;
}

void ToolUi::mouseWheel(float steps) {
    ImGuiContextScope scope(context_);
    // Added up because several steps may arrive before one frame; ImGui resets the sum when the
    // frame ends.
    ImGui::GetIO().MouseWheel += steps;
}

void ToolUi::addCharacters(const std::string& cp949) {
    if (cp949.empty()) return;
    ImGuiContextScope scope(context_);
    ImGui::GetIO().AddInputCharactersUTF8(cp949ToUtf8(cp949).c_str());
}

void ToolUi::flushComposition() {
    if (!composer_.isEmpty()) addCharacters(composer_.flush());
}

// A press is offered to the mode switch, then to the composer, and reaches ImGui only if neither
// takes it. A release just clears the held flag, which does no harm for a key the composer took,
// since its flag was not set by that press.
void ToolUi::key(int sdlScancode, bool down, bool shift) {
    if (sdlScancode < 0 || sdlScancode >= 512) return;
    {
        ImGuiContextScope scope(context_);
        ImGuiIO& io = ImGui::GetIO();
        if (sdlScancode == SDL_SCANCODE_LSHIFT || sdlScancode == SDL_SCANCODE_RSHIFT) io.KeyShift = down;
        if (sdlScancode == SDL_SCANCODE_LCTRL || sdlScancode == SDL_SCANCODE_RCTRL) io.KeyCtrl = down;
        if (!down) {
            keysHeld_[static_cast<size_t>(sdlScancode)] = false;
            return;
        }
    }
    // The Hangul key and the right Alt switch the typing mode. An unfinished syllable is typed
    // first, because new keys no longer go to the composer once the mode is off.
    if (sdlScancode == SDL_SCANCODE_LANG1 || sdlScancode == SDL_SCANCODE_RALT) {
        flushComposition();
        korean_ = !korean_;
        return;
    }
    const char typed = typedCharacter(sdlScancode, shift);
    // A key that process() turns down falls through to ordinary typing. When it is taken but
    // nothing is committed yet, addCharacters() gets an empty text and returns.
    if (korean_ && typed != 0 && HangulComposer::isJamoKey(typed) && composer_.process(typed)) {
        addCharacters(composer_.takeCommit());
        return;
    }
    // Backspace takes a jamo off the composition before it reaches the text.
    if (sdlScancode == SDL_SCANCODE_BACKSPACE && composer_.backspace()) return;
    // Done before the key itself is entered, so that a space or a full stop comes after the
    // syllable it ends.
    flushComposition();
    ImGuiContextScope scope(context_);
    ImGuiIO& io = ImGui::GetIO();
    keysHeld_[static_cast<size_t>(sdlScancode)] = true;
    // Listed besides being held, so a key struck and released between two frames is still down for
    // one of them.
    keysPressed_.push_back(sdlScancode);
    // With Ctrl down the key belongs to a shortcut such as Ctrl+C and must not type its letter.
    if (typed != 0 && !io.KeyCtrl)
        io.AddInputCharacter(static_cast<unsigned int>(static_cast<unsigned char>(typed)));
}

// Only queues the message. Sending it here would let a procedure change or destroy the very
// controls that are being drawn.
void ToolUi::post(ToolDialog& dialog, const ToolMessage& message) {
    pending_.emplace_back(&dialog, message);
}

// Takes the rectangle of the item ImGui handled last, so it has to be called before another item
// is submitted. Corners (10, 20) and (110, 45) are stored as position 10, 20 and size 100, 25.
void ToolUi::remember(const ToolDialog& dialog, int id, int part) {
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    rects_[PartKey(&dialog, id, part)] = ToolRect{a.x, a.y, b.x - a.x, b.y - a.y};
}

// False, with `out` untouched, for a part that was not drawn in the latest frame, such as a row of
// a closed combo.
bool ToolUi::controlRect(const ToolDialog& dialog, int id, int part, ToolRect& out) const {
    auto it = rects_.find(PartKey(&dialog, id, part));
    if (it == rects_.end()) return false;
    out = it->second;
    return true;
}

void ToolUi::eachRect(const std::function<void(const ToolDialog&, int, int, const ToolRect&)>& visit) const {
    for (const auto& [key, rect] : rects_) visit(*std::get<0>(key), std::get<1>(key), std::get<2>(key), rect);
}

// Button 1 is OK and 2 is Cancel, the numbers drawChooser() files them under.
bool ToolUi::chooserButtonRect(int button, ToolRect& out) const {
    auto it = chooserRects_.find(button);
    if (it == chooserRects_.end()) return false;
    out = it->second;
    return true;
}

// Only records the request, since ImGui opens popups inside a frame; drawChooser() does it in the
// next one. `custom` may be null; otherwise it is read in each frame the chooser is open and must
// live until the choice is made.
void ToolUi::chooseColour(const std::array<uint8_t, 3>& start, std::array<uint32_t, 16>* custom,
                          ColourDone done) {
    chooser_.open = true;
    chooser_.popupOpened = false;
    for (int k = 0; k < 3; ++k)
        chooser_.colour[k] = static_cast<float>(start[static_cast<size_t>(k)]) / 255.0f;
    chooser_.custom = custom;
    chooser_.done = std::move(done);
}

void ToolUi::drawScrollBar(ToolDialog& dialog, ToolControl& c) {
    // Each bar uses the same labels for its buttons and slider; the pushed id keeps those of
    // different bars apart.
    ImGui::PushID(c.id);
    auto scroll = [&](int code, int position) {
        ToolMessage m;
        m.kind = TOOL_HSCROLL;
        m.id = c.id;
        m.code = code;
        m.position = position;
        post(dialog, m);
    };
    // The four buttons do not move the bar. They report their code with the position as it stands,
    // and the procedure works out the step and sets the new position.
    if (ImGui::Button("<<")) scroll(SCROLL_PAGE_LEFT, c.position);
    remember(dialog, c.id, PART_PAGE_LEFT);
    ImGui::SameLine();
    if (ImGui::ArrowButton("##left", ImGuiDir_Left)) scroll(SCROLL_LINE_LEFT, c.position);
    remember(dialog, c.id, PART_LINE_LEFT);
    ImGui::SameLine();
    // The bar shows the position the procedure set; a drag only reports where the thumb is, and the
    // thumb's place during the drag is kept here until the button is let go.
    const auto dragKey = std::make_pair(static_cast<const ToolDialog*>(&dialog), c.id);
    auto dragged = thumbs_.find(dragKey);
    // With the position at 30 and the thumb dragged to 42, the next frame starts from 42, even if
    // the procedure has left the position alone.
    int thumb = dragged != thumbs_.end() ? dragged->second : c.position;
    ImGui::SetNextItemWidth(c.width > 0 ? c.width : 260.0f);
    // ImGui lets a number be typed into a slider after Ctrl and a click; AlwaysClamp holds that
    // within the range too.
    if (ImGui::SliderInt("##thumb", &thumb, c.minimum, c.maximum, "%d", ImGuiSliderFlags_AlwaysClamp))
        scroll(SCROLL_THUMB_TRACK, thumb);
    if (ImGui::IsItemActive()) thumbs_[dragKey] = thumb;
    // Letting go sends one closing message with the last place, after the tracking messages of the
    // drag. With the entry erased, the bar shows the control's own position again.
    if (ImGui::IsItemDeactivated()) {
        scroll(SCROLL_THUMB_POSITION, thumb);
        thumbs_.erase(dragKey);
    }
    remember(dialog, c.id, PART_THUMB);
    ImGui::SameLine();
    if (ImGui::ArrowButton("##right", ImGuiDir_Right)) scroll(SCROLL_LINE_RIGHT, c.position);
    remember(dialog, c.id, PART_LINE_RIGHT);
    ImGui::SameLine();
    if (ImGui::Button(">>")) scroll(SCROLL_PAGE_RIGHT, c.position);
    remember(dialog, c.id, PART_PAGE_RIGHT);
    ImGui::PopID();
}

// Draws one control by its kind. A change is written into the control before its message is
// queued, so the procedure finds the new state when the message arrives. Each case leaves by
// break, because BeginDisabled() needs its EndDisabled() at the bottom.
void ToolUi::drawControl(ToolDialog& dialog, ToolControl& c) {
    if (c.sameRow) ImGui::SameLine();
    ImGui::BeginDisabled(!c.enabled);
    // The code stays 0, which is BUTTON_CLICKED, for buttons and check boxes; edits and combos set
    // their own before posting.
    ToolMessage command;
    command.kind = TOOL_COMMAND;
    command.id = c.id;
    switch (c.kind) {
        case ControlKind::BUTTON:
            if (c.width > 0 ? ImGui::Button(labelOf(c).c_str(), ImVec2(c.width, 0))
                            : ImGui::Button(labelOf(c).c_str()))
                post(dialog, command);
            break;
        case ControlKind::CHECK_BOX: {
            bool v = c.checked;
            if (ImGui::Checkbox(labelOf(c).c_str(), &v)) {
                c.checked = v;
                post(dialog, command);
            }
            break;
        }
        case ControlKind::EDIT: {
            EditState& e = edits_[{&dialog, c.id}];
            // While the edit is active this copy holds what is being typed, and reloading it would
            // undo that. Text the procedure sets meanwhile is picked up once the edit is inactive
            // again.
            if (!e.active) e.utf8 = cp949ToUtf8(c.text);
            e.numbers = c.numbers;
            ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackAlways;
            if (c.readOnly) flags |= ImGuiInputTextFlags_ReadOnly;
            if (c.numbers) flags |= ImGuiInputTextFlags_CallbackCharFilter;
            ImGui::SetNextItemWidth(c.width > 0 ? c.width : 70.0f);
            // Stays -1 unless the callback runs in this frame; drawComposition() then puts the
            // composition at the end of the text.
            e.caret = -1;
            const bool changed =
                ImGui::InputText(idLabel("##edit", c.id).c_str(), &e.utf8, flags, &ToolUi::editCallback, &e);
            if (ImGui::IsItemActive() && !c.readOnly && !composer_.isEmpty()) drawComposition(e);
            // Gaining focus, change and losing focus are tested in this order, so a frame with
            // more than one of them queues them in the order a procedure expects.
            if (ImGui::IsItemActivated()) {
                e.active = true;
                command.code = EDIT_SET_FOCUS;
                post(dialog, command);
            }
            if (changed) {
                std::string cp949 = utf8ToCp949(e.utf8);
                // The limit counts CP949 bytes, so it applies after the conversion. Three Korean
                // syllables take 6 bytes and are over a limit of 5.
                if (c.limit > 0 && static_cast<int>(cp949.size()) > c.limit)
                    cp949.resize(cp949CutAt(cp949, static_cast<size_t>(c.limit)));
                c.text = cp949;
                command.code = EDIT_CHANGE;
                post(dialog, command);
            }
            if (ImGui::IsItemDeactivated()) {
                e.active = false;
                command.code = EDIT_KILL_FOCUS;
                post(dialog, command);
            }
            break;
        }
        case ControlKind::COMBO: {
            // A selection outside the list, such as the -1 left by resetContent(), shows as an
            // empty preview.
            const std::string preview = c.selection >= 0 && c.selection < static_cast<int>(c.items.size())
                                            ? cp949ToUtf8(c.items[static_cast<size_t>(c.selection)])
                                            : std::string();
            ImGui::SetNextItemWidth(c.width > 0 ? c.width : 100.0f);
            if (ImGui::BeginCombo(idLabel("##combo", c.id).c_str(), preview.c_str())) {
                for (size_t i = 0; i < c.items.size(); ++i) {
                    // Items may have the same text, so the index tells them apart for ImGui.
                    ImGui::PushID(static_cast<int>(i));
                    const bool selected = static_cast<int>(i) == c.selection;
                    if (ImGui::Selectable(cp949ToUtf8(c.items[i]).c_str(), selected)) {
                        // Picking the item that is already selected sends the message as well.
                        c.selection = static_cast<int>(i);
                        command.code = COMBO_SELECTION_CHANGED;
                        post(dialog, command);
                    }
                    remember(dialog, c.id, PART_ROW + static_cast<int>(i));
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            break;
        }
        case ControlKind::SCROLL_BAR:
            drawScrollBar(dialog, c);
            break;
        case ControlKind::LIST_VIEW: {
            // An ImGui table needs at least one column, so a list without titles is drawn with
            // one.
            const int columns = std::max<int>(1, static_cast<int>(c.columns.size()));
            if (ImGui::BeginTable(idLabel("##list", c.id).c_str(), columns,
                                  ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg)) {
                for (const std::string& title : c.columns)
                    ImGui::TableSetupColumn(cp949ToUtf8(title).c_str());
                if (!c.columns.empty()) ImGui::TableHeadersRow();
                for (size_t r = 0; r < c.rows.size(); ++r) {
                    ImGui::TableNextRow();
                    ImGui::PushID(static_cast<int>(r));
                    for (int k = 0; k < columns; ++k) {
                        ImGui::TableSetColumnIndex(k);
                        // A row may hold fewer cells than there are columns; the missing ones are
                        // drawn empty.
                        const std::string cell = static_cast<size_t>(k) < c.rows[r].size()
                                                     ? cp949ToUtf8(c.rows[r][static_cast<size_t>(k)])
                                                     : std::string();
                        if (k == 0) {
                            // Only the first cell is selectable, but it spans all columns, so a
                            // click anywhere in the row selects it. The "##row" suffix keeps the
                            // label from being empty when the cell is.
                            if (ImGui::Selectable((cell + "##row").c_str(),
                                                  c.selection == static_cast<int>(r),
                                                  ImGuiSelectableFlags_SpanAllColumns |
                                                      ImGuiSelectableFlags_AllowDoubleClick)) {
                                c.selection = static_cast<int>(r);
                                // A single click moves the selection without a message; the double
                                // click is what the procedure hears about.
                                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                                    ToolMessage m;
                                    m.kind = TOOL_NOTIFY;
                                    m.id = c.id;
                                    m.code = LIST_DOUBLE_CLICK;
                                    m.row = static_cast<int>(r);
                                    post(dialog, m);
                                }
                            }
                            remember(dialog, c.id, PART_ROW + static_cast<int>(r));
                        } else {
                            ImGui::TextUnformatted(cell.c_str());
                        }
                    }
                    ImGui::PopID();
                }
                ImGui::EndTable();
            }
            break;
        }
        case ControlKind::LABEL:
            ImGui::TextUnformatted(cp949ToUtf8(c.text).c_str());
            break;
        case ControlKind::GROUP_BOX:
            ImGui::Separator();
            ImGui::TextUnformatted(cp949ToUtf8(c.text).c_str());
            break;
    }
    // A scroll bar has already filed its five parts, and the last item is then only its right-hand
    // page button.
    if (c.kind != ControlKind::SCROLL_BAR) remember(dialog, c.id, PART_WHOLE);
    ImGui::EndDisabled();
}

// ImGui calls this from inside InputText(). For the character filter 0 keeps the character and 1
// drops it, so in a number edit '7' passes and '-' does not.
int ToolUi::editCallback(ImGuiInputTextCallbackData* data) {
    EditState& e = *static_cast<EditState*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter)
        return !e.numbers || (data->EventChar >= '0' && data->EventChar <= '9') ? 0 : 1;
    if (data->EventFlag == ImGuiInputTextFlags_CallbackAlways) {
        // The edit's own copy while it has the focus: the caret counts its bytes.
        e.editing.assign(data->Buf, static_cast<size_t>(std::max(data->BufTextLen, 0)));
        // drawComposition() cuts the text at this offset, and substr() throws for a start beyond
        // the end.
        e.caret = std::clamp(data->CursorPos, 0, data->BufTextLen);
    }
    return 0;
}

// The syllable being composed belongs inside the edit, at the caret, as a provisional part of its
// text: the edit is drawn over with the text split at the caret and the composition between the
// halves, underlined. The edit's own text is untouched until the syllable is committed, so the
// procedure sees it once, with the characters that end the composition.
void ToolUi::drawComposition(const EditState& e) {
    const std::string& text = e.caret >= 0 ? e.editing : e.utf8;
    const size_t caret = e.caret >= 0 ? static_cast<size_t>(e.caret) : text.size();
    // With "abc" and the caret at 2, "ab" is drawn before the syllable and "c" after it.
    const std::string before = text.substr(0, caret), after = text.substr(caret);
    const std::string composing = cp949ToUtf8(composer_.preedit());
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const float beforeWidth = ImGui::CalcTextSize(before.c_str()).x;
    const float composingWidth = ImGui::CalcTextSize(composing.c_str()).x;
    // Scrolled so that the composition's end stays in the box, as the caret would.
    const float inner = max.x - min.x - 2.0f * style.FramePadding.x;
    // If the box leaves 62 pixels inside, and the text before takes 50 and the composition 16,
    // everything moves left by 4. Text that fits gives 0.
    const float scroll = std::max(0.0f, beforeWidth + composingWidth - inner);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Drawing straight into the window's list is not confined to the edit by itself, so long text
    // would run over its neighbours.
    draw->PushClipRect(min, max, true);
    // The frame colour is translucent: the window's colour, opaque, hides the edit's own text first.
    ImVec4 back = style.Colors[ImGuiCol_WindowBg];
    back.w = 1.0f;
    draw->AddRectFilled(min, max, ImGui::GetColorU32(back), style.FrameRounding);
    draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    const ImVec2 at(min.x + style.FramePadding.x - scroll, min.y + style.FramePadding.y);
    draw->AddText(at, ink, before.c_str());
    const ImVec2 composingAt(at.x + beforeWidth, at.y);
    draw->AddText(composingAt, ink, composing.c_str());
    const float underline = at.y + ImGui::GetFontSize();
    draw->AddLine(ImVec2(composingAt.x, underline), ImVec2(composingAt.x + composingWidth, underline), ink);
    draw->AddText(ImVec2(composingAt.x + composingWidth, at.y), ink, after.c_str());
    draw->PopClipRect();
}

void ToolUi::drawDialog(ToolDialog& dialog) {
    const ImGuiIO& io = ImGui::GetIO();
    const size_t index =
        static_cast<size_t>(std::find(dialogs_.begin(), dialogs_.end(), &dialog) - dialogs_.begin());
    // The first dialog (the tool window's top row) at the top; each later one below it, stepped.
    const float step = index == 0 ? 0.0f : 24.0f * static_cast<float>(index - 1);
    // The first three dialogs appear at (8, 8), (8, 56) and (32, 80). The condition applies this
    // only when a window appears, so one the developer has moved stays put.
    ImGui::SetNextWindowPos(ImVec2(8.0f + step, index == 0 ? 8.0f : 56.0f + step), ImGuiCond_Appearing);
    ImGui::SetNextWindowSizeConstraints(ImVec2(120, 60),
                                        ImVec2(io.DisplaySize.x - 16.0f, io.DisplaySize.y - 16.0f));
    // After "###" only the rest of the title identifies the window, so the caption can change
    // without ImGui taking it for a new one.
    const std::string title =
        cp949ToUtf8(dialog.caption()) + "###dialog" + std::to_string(dialog.templateId());
    bool open = true;
    // False here means there is nothing to draw, as when the window is collapsed. End() is still
    // due in that case, and the focus test below has to come before it.
    if (ImGui::Begin(title.c_str(), &open,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::BeginDisabled(!dialog.enabled());
        for (ToolControl& c : dialog.controls())
            if (c.shown) drawControl(dialog, c);
        ImGui::EndDisabled();
    }
    // Activation: the dialog took or lost the developer's focus.
    const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    // A new entry starts as false, so a dialog that opens with the focus posts an activation, and
    // one that opens without it posts nothing.
    bool& wasFocused = focused_[&dialog];
    if (focused != wasFocused) {
        wasFocused = focused;
        ToolMessage m;
        m.kind = TOOL_ACTIVATE;
        m.code = focused ? 1 : 0;
        post(dialog, m);
    }
    ImGui::End();
    // The close button only asks. The window is drawn again next frame unless the procedure
    // destroys or hides the dialog.
    if (!open) {
        ToolMessage m;
        m.kind = TOOL_CLOSE;
        post(dialog, m);
    }
}

void ToolUi::drawChooser() {
    if (!chooser_.open) return;
    // Opened once per request, after which ImGui keeps it open. The call stands at the same id
    // level as BeginPopupModal() below, because ImGui matches the two by it.
    if (!chooser_.popupOpened) {
        ImGui::OpenPopup("Colour###chooser");
        chooser_.popupOpened = true;
    }
    if (!ImGui::BeginPopupModal("Colour###chooser", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::ColorPicker3("##picker", chooser_.colour,
                        ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_InputRGB);
    if (chooser_.custom != nullptr) {
        for (int i = 0; i < 16; ++i) {
            const uint32_t v = (*chooser_.custom)[static_cast<size_t>(i)];
            // The reverse of packColour(): 0x80FF shows as red 255, green 128 and blue 0.
            ImVec4 swatch(static_cast<float>(v & 0xFF) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
                          static_cast<float>((v >> 16) & 0xFF) / 255.0f, 1.0f);
            // Two rows of eight: swatches 0 and 8 each start a new line.
            if (i % 8 != 0) ImGui::SameLine();
            ImGui::PushID(i);
            // A click on a swatch only loads it into the picker; nothing is chosen until OK.
            if (ImGui::ColorButton("##custom", swatch, ImGuiColorEditFlags_NoAlpha, ImVec2(20, 20))) {
                chooser_.colour[0] = swatch.x;
                chooser_.colour[1] = swatch.y;
                chooser_.colour[2] = swatch.z;
            }
            ImGui::PopID();
        }
    }
    // Packs the colour and takes the callback before resetting the chooser, which wipes both. The
    // callback waits until the frame is over, so it may call chooseColour() again and find the
    // chooser free.
    auto finish = [this](bool chosen) {
        std::array<uint8_t, 3> rgb{};
        const uint32_t packed = packColour(chooser_.colour);
        for (size_t k = 0; k < 3; ++k) rgb[k] = static_cast<uint8_t>(packed >> (8 * k));
        // OK puts the chosen colour into the first custom slot, over what was there; Cancel leaves
        // the slots alone.
        if (chosen && chooser_.custom != nullptr) (*chooser_.custom)[0] = packed;
        ColourDone done = std::move(chooser_.done);
        chooser_ = Chooser{};
        if (done) afterFrame_.push_back([done, chosen, rgb] { done(chosen, rgb); });
        ImGui::CloseCurrentPopup();
    };
    const bool ok = ImGui::Button("OK", ImVec2(80, 0));
    chooserRects_[1] = ToolRect{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                                ImGui::GetItemRectSize().x, ImGui::GetItemRectSize().y};
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", ImVec2(80, 0));
    chooserRects_[2] = ToolRect{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                                ImGui::GetItemRectSize().x, ImGui::GetItemRectSize().y};
    // Acted on after both buttons are drawn and filed, but before EndPopup(), since
    // CloseCurrentPopup() works only inside the popup.
    if (ok)
        finish(true);
    else if (cancel)
        finish(false);
    ImGui::EndPopup();
}

void ToolUi::frame(int width, int height, float seconds) {
    {
        ImGuiContextScope scope(context_);
        ImGuiIO& io = ImGui::GetIO();
        // NewFrame() asserts on an atlas that is not built, which is the case when loadFont() has
        // not built one.
        if (!io.Fonts->IsBuilt()) {
            unsigned char* pixels = nullptr;
            int w = 0, h = 0;
            io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        }
        io.DisplaySize =
            ImVec2(static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1)));
        // ImGui needs a positive time step, so zero or less counts as a sixtieth of a second.
        io.DeltaTime = seconds > 0.0f ? seconds : 1.0f / 60.0f;
        // This reads through each pointer in the list, so an owner has to call removeDialog()
        // before freeing a dialog that is still listed.
        dialogs_.erase(
            std::remove_if(dialogs_.begin(), dialogs_.end(), [](ToolDialog* d) { return d->destroyed(); }),
            dialogs_.end());
        // The places are this frame's: the rows of a list that closed are no longer anywhere.
        rects_.clear();
        for (int b = 0; b < 5; ++b) io.MouseDown[b] = mouseHeld_[b] || mousePressed_[b];
        for (size_t k = 0; k < keysHeld_.size(); ++k) io.KeysDown[k] = keysHeld_[k];
        for (int k : keysPressed_) io.KeysDown[k] = true;
        ImGui::NewFrame();
        // Cleared only after NewFrame() has read them: a button tapped between frames is down in
        // this frame and up in the next.
        for (bool& p : mousePressed_) p = false;
        keysPressed_.clear();
        // Over a copy: nothing is sent while drawing, but a dialog list must not move under the walk.
        const std::vector<ToolDialog*> walk = dialogs_;
        for (ToolDialog* d : walk)
            if (d->shown()) drawDialog(*d);
        drawChooser();
        ImGui::Render();
    }
    // Sent outside the context's frame: a procedure may open the chooser or destroy a dialog.
    std::vector<std::pair<ToolDialog*, ToolMessage>> messages;
    // Moved to a local list first, because a procedure may call removeDialog(), which erases from
    // pending_ and would upset the walk.
    messages.swap(pending_);
    // Checked again for each message, as an earlier one may have removed or destroyed this dialog.
    // hasDialog() only compares addresses, so it comes before the look into the dialog itself.
    for (auto& [dialog, message] : messages)
        if (hasDialog(dialog) && !dialog->destroyed()) dialog->send(message);
    std::vector<std::function<void()>> after;
    // Taken out in the same way, so a callback queued from here on waits for the next call of
    // frame().
    after.swap(afterFrame_);
    for (auto& f : after) f();
}

// The data belongs to ImGui and lasts until the next NewFrame() in this context, so it has to be
// rendered before frame() runs again. It is null before the first frame.
ImDrawData* ToolUi::drawData() const {
    ImGuiContextScope scope(context_);
    return ImGui::GetDrawData();
}

}  // namespace Platform
