// The particle editor on its dialog model with scripted services and a scripted player: the boxes
// it fills, the controls each state enables, the values it shows and stores, the preview made at the
// player for each change and following the player frame by frame, and a close while one sprite is
// drawn that leaves the whole emitter for the next script.
#include <gtest/gtest.h>

#include <set>

#include "imbrel/tools/tool.h"
#include "imbrel/tools/toolparticleedit.h"
#include "particlefixture.h"
#include "vantrel/render/vparticle.h"

namespace {

using ParticleTest::spriteLine;
using ParticleTest::TEXTURE_A;
using ParticleTest::TEXTURE_B;
using Platform::ToolDialog;
using E = ToolParticleEdit;
using Vantrel::ParticleEmitter;
using Vantrel::Vec3;

// Waits 0, shows 4 steps, starts 1 above the emitter and climbs 1 a step.
const std::vector<std::string> CLIMBING = {"0", "0", "4", "8", "30", "20", "10", "255", "0", "1",
                                           "0", "0", "0", "0", "0",  "0",  "0",  "1",   "0", "0"};
// Every value its own: start position (5, 6, 7), red 30, alpha change -8.
const std::vector<std::string> MARKED = {"3", "5",   "10", "4", "10", "20", "30", "200", "5", "6",
                                         "7", "0.5", "1",  "2", "3",  "-8", "0",  "0",   "0", "0.9"};

// Every control the developer can use.
const std::set<int> INTERACTIVE = {
    E::SCRIPT_BOX,   E::NEW_SCRIPT,   E::DELETE_SCRIPT,   E::COMMENT,     E::CANCEL_SCRIPT, E::SAVE_SCRIPT,
    E::SAVE_BINARY,  E::TEXTURE,      E::MAX_SIZE,        E::MIN_SIZE,    E::DRAW_EMIT,     E::BLEND_ONE,
    E::PARTICLE_BOX, E::NEW_PARTICLE, E::DELETE_PARTICLE, E::DRAW_ONLY,   E::INIT_DELAY,    E::WAIT_TIME,
    E::PLAY_TIME,    E::START_SIZE,   E::ALPHA_CHANGE,    E::START_ALPHA, E::START_RED,     E::START_GREEN,
    E::START_BLUE,   E::START_X,      E::START_Y,         E::START_Z,     E::SIZE_CHANGE,   E::RED_CHANGE,
    E::GREEN_CHANGE, E::BLUE_CHANGE,  E::MOVE_X,          E::MOVE_Y,      E::MOVE_Z,        E::ACCELERATION};
// The twenty values of one sprite, as many as a sprite line has columns. They stay enabled while
// only one sprite is drawn, since editing that sprite is what the state is for.
const std::set<int> SPRITE_VALUES = {E::INIT_DELAY,   E::WAIT_TIME,   E::PLAY_TIME,    E::START_SIZE,
                                     E::ALPHA_CHANGE, E::START_ALPHA, E::START_RED,    E::START_GREEN,
                                     E::START_BLUE,   E::START_X,     E::START_Y,      E::START_Z,
                                     E::SIZE_CHANGE,  E::RED_CHANGE,  E::GREEN_CHANGE, E::BLUE_CHANGE,
                                     E::MOVE_X,       E::MOVE_Y,      E::MOVE_Z,       E::ACCELERATION};

// The first set is taken by value and extended, so the shared constants that are passed in stay as
// they are.
std::set<int> unite(std::set<int> a, const std::set<int>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// Each test gets a scratch root with a list of two scripts and a template, a player whose place
// the test controls, and the tool already open. The editor is a singleton, so whatever is
// registered with it here has to be taken back in TearDown.
class ParticleEditTest : public ParticleTest::ParticleFixture {
protected:
    // The base fixture goes first, because it provides the root and the textures used below. The
    // files must be written before the tool opens and fills its boxes from them.
    void SetUp() override {
        ParticleFixture::SetUp();
        // One script a line: the number, a tab, the comment.
        put("tool/effect/particle_list.txt", "10001\tthree sprites\n10002\tone sprite\n");
        // Sprites 0 and 2 are equal and sprite 1 differs, with a lifetime of 4 against 10, so a
        // test can tell which sprite is shown or drawn and whether an edit reached a neighbour.
        put(ToolParticleFile::scriptPath(10001), ParticleTest::scriptHeader(3, TEXTURE_B) +
                                                     spriteLine(MARKED) + spriteLine(CLIMBING) +
                                                     spriteLine(MARKED));
        // A script with a single sprite, for the lower bound of deleting and for "Draw only".
        put(ToolParticleFile::scriptPath(10002),
            ParticleTest::scriptHeader(1, TEXTURE_A) + spriteLine(CLIMBING));
        // Number 0 is the template that a new script starts from; its two sprites show up again in
        // the test of new scripts.
        put(ToolParticleFile::scriptPath(0),
            ParticleTest::scriptHeader(2, TEXTURE_A) + spriteLine(CLIMBING) + spriteLine(MARKED));
        editor().setRoot(root_);
        // False stands for a player without an actor and leaves the position argument untouched.
        // The lambda holds a pointer to this fixture, so it must be removed before the fixture
        // goes.
        editor().setPlayerPosition([this](Vec3& p) {
            if (!hasPlayer_) return false;
            p = player_;
            return true;
        });
        Tool::instance().setServices(&services_);
        open();
    }
    // Closing comes first, while the services and the player callback are still there. The base
    // fixture is torn down last, after the editor has let go of its root.
    void TearDown() override {
        Tool::instance().init(0);
        Tool::instance().setServices(nullptr);
        editor().setPlayerPosition(nullptr);
        editor().setRoot(".");
        ParticleFixture::TearDown();
    }
    // Tests also call this while the tool is open, to make it read changed files. The dialog has
    // to be fetched again each time, since the pointer kept before belongs to the earlier opening.
    void open() {
        Tool::instance().init(3);
        dialog_ = services_.dialog(E::DIALOG);
        ASSERT_NE(dialog_, nullptr);
    }
    static ToolParticleEdit& editor() { return ToolParticleEdit::instance(); }
    void click(int id) { dialog_->send(ToolTest::command(id)); }
    void choose(int box, int index) {
        // The selection is set before the notification because the model does not notify by itself
        // and the handler looks at the selection when the message arrives.
        dialog_->setSelection(box, index);
        dialog_->send(ToolTest::command(box, Platform::COMBO_SELECTION_CHANGED));
    }
    // Typing alone stores nothing: the editor takes the text when the box loses the focus, so both
    // steps are needed.
    void type(int id, const std::string& text) {
        dialog_->setText(id, text);
        dialog_->send(ToolTest::command(id, Platform::EDIT_KILL_FOCUS));
    }
    // The script of that number in the script box.
    void chooseScript(uint32_t number) {
        // Looks for the number in the item data, not at a fixed index, so a test does not depend
        // on the order of the list.
        const Platform::ToolControl* box = dialog_->find(E::SCRIPT_BOX);
        for (size_t i = 0; i < box->items.size(); ++i)
            if (dialog_->itemData(E::SCRIPT_BOX, static_cast<int>(i)) == number)
                return choose(E::SCRIPT_BOX, static_cast<int>(i));
        // Not fatal: the test goes on with the old selection, and its later checks may fail as
        // well.
        ADD_FAILURE() << number << " not in the script box";
    }
    // Only controls a user can operate are compared; labels and other controls do not count.
    std::set<int> enabled() const {
        std::set<int> out;
        for (int id : INTERACTIVE)
            if (dialog_->find(id)->enabled) out.insert(id);
        return out;
    }
    // Ask for it again after each edit and do not keep the pointer: a change of the emitter
    // replaces the preview, and the old one is then gone.
    ParticleEmitter* preview() const { return editor().preview(); }
    // at() throws for a missing sprite, which GoogleTest reports as a failure, where plain
    // indexing would read past the end.
    const Vantrel::ParticleDescription& sprite(size_t i) const { return editor().current_.sprites.at(i); }

    ToolTest::ScriptedServices services_;
    ToolDialog* dialog_ = nullptr;
    // Clearing this makes the position callback fail, as for a player without an actor.
    bool hasPlayer_ = true;
    Vec3 player_{10.0f, 20.0f, 30.0f};
};

// The export and the blend box are in every set compared below, so they are usable in each of
// those states.
const std::set<int> AT_OPENING = {E::SCRIPT_BOX, E::NEW_SCRIPT, E::SAVE_BINARY, E::BLEND_ONE};
// What a loaded script adds: the twenty sprite values, the emitter's texture and sizes, the sprite
// box with its two buttons and the two drawing buttons. It is built from the set above, which
// comes first in this file and is therefore initialised first.
const std::set<int> EMITTER =
    unite(SPRITE_VALUES, {E::TEXTURE, E::MAX_SIZE, E::MIN_SIZE, E::DRAW_EMIT, E::NEW_PARTICLE,
                          E::DELETE_PARTICLE, E::PARTICLE_BOX, E::DRAW_ONLY});

TEST_F(ParticleEditTest, OpeningFillsTheBoxesAndEnablesTheStartSet) {
    EXPECT_EQ(Tool::instance().kind(), 3);
    EXPECT_EQ(services_.titles.back(), "PARTICLE");
    const Platform::ToolControl* scripts = dialog_->find(E::SCRIPT_BOX);
    EXPECT_EQ(scripts->items, (std::vector<std::string>{"10001", "10002"}));
    EXPECT_EQ(dialog_->itemData(E::SCRIPT_BOX, 1), 10002);
    EXPECT_EQ(dialog_->find(E::TEXTURE)->items, (std::vector<std::string>{TEXTURE_A, TEXTURE_B}));
    // In the colour boxes the index, the text and the item data are the same number, so a selected
    // index can be used directly as the colour byte.
    for (int box : {E::START_ALPHA, E::START_RED, E::START_GREEN, E::START_BLUE}) {
        ASSERT_EQ(dialog_->find(box)->items.size(), 256u) << box;
        EXPECT_EQ(dialog_->find(box)->items[255], "255") << box;
        EXPECT_EQ(dialog_->itemData(box, 17), 17) << box;
    }
    EXPECT_EQ(enabled(), AT_OPENING);
    EXPECT_EQ(preview(), nullptr);
    // 0 means that no script is chosen.
    EXPECT_EQ(editor().selectedScript_, 0u);
}

TEST_F(ParticleEditTest, EachStateEnablesItsSet) {
    const std::set<int> scriptSet =
        unite(EMITTER, {E::SCRIPT_BOX, E::NEW_SCRIPT, E::DELETE_SCRIPT, E::CANCEL_SCRIPT, E::SAVE_SCRIPT,
                        E::COMMENT, E::SAVE_BINARY, E::BLEND_ONE});
    chooseScript(10001);
    EXPECT_EQ(enabled(), scriptSet) << "listed";

    // While one sprite is drawn, everything that could change which sprite or script is meant goes
    // off: both selection boxes, the new and delete buttons, saving and cancelling, texture and
    // sizes.
    click(E::DRAW_ONLY);
    const std::set<int> drawOnly =
        unite(SPRITE_VALUES, {E::DRAW_EMIT, E::DRAW_ONLY, E::SAVE_BINARY, E::BLEND_ONE});
    EXPECT_EQ(enabled(), drawOnly) << "Draw only";
    click(E::DRAW_EMIT);
    EXPECT_EQ(enabled(), scriptSet) << "Draw Emit of a listed script";

    click(E::CANCEL_SCRIPT);
    // Not the same as at opening: "Delete" for scripts stays enabled after a cancel, while at
    // opening it is off.
    EXPECT_EQ(enabled(),
              (std::set<int>{E::SCRIPT_BOX, E::NEW_SCRIPT, E::DELETE_SCRIPT, E::SAVE_BINARY, E::BLEND_ONE}))
        << "no script after CANCEL";
    EXPECT_EQ(preview(), nullptr);

    // Opens the tool again over the open one to get back to the start set before a new script is
    // made.
    Tool::instance().init(3);
    dialog_ = services_.dialog(E::DIALOG);
    click(E::NEW_SCRIPT);
    // Unlike a listed script, a new one has no script box and no new or delete button, so it has
    // to be saved or cancelled before another script can be chosen.
    const std::set<int> newSet =
        unite(EMITTER, {E::CANCEL_SCRIPT, E::SAVE_SCRIPT, E::COMMENT, E::SAVE_BINARY, E::BLEND_ONE});
    EXPECT_EQ(enabled(), newSet) << "new";
    click(E::DRAW_ONLY);
    click(E::DRAW_EMIT);
    EXPECT_EQ(enabled(), newSet) << "Draw Emit of a new script keeps the script box and the list buttons off";
}

TEST_F(ParticleEditTest, AChosenScriptShowsItsFirstSpriteAndEveryValueGoesWhereItBelongs) {
    chooseScript(10001);
    EXPECT_EQ(editor().selectedScript_, 10001u);
    EXPECT_EQ(dialog_->find(E::PARTICLE_BOX)->items, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(dialog_->selection(E::PARTICLE_BOX), 0);
    EXPECT_EQ(dialog_->text(E::COMMENT), "three sprites");
    // The script names texture B, the second entry of the texture box.
    EXPECT_EQ(dialog_->selection(E::TEXTURE), 1);
    EXPECT_EQ(dialog_->text(E::MAX_SIZE), "8");
    EXPECT_EQ(dialog_->text(E::INIT_DELAY), "3");
    EXPECT_EQ(dialog_->text(E::PLAY_TIME), "10");
    // A sprite line holds its colour as blue, green, red, alpha. MARKED has 10, 20, 30, 200 there,
    // so red is 30 and blue is 10; swapped channels would show at once.
    EXPECT_EQ(dialog_->selection(E::START_RED), 30);
    EXPECT_EQ(dialog_->selection(E::START_BLUE), 10);
    EXPECT_EQ(dialog_->selection(E::START_ALPHA), 200);
    EXPECT_EQ(dialog_->text(E::START_X), "5.000000");
    EXPECT_EQ(dialog_->text(E::START_Z), "7.000000");
    EXPECT_EQ(dialog_->text(E::RED_CHANGE), "3");
    EXPECT_EQ(dialog_->text(E::ALPHA_CHANGE), "-8");
    EXPECT_EQ(dialog_->text(E::ACCELERATION), "0.900000");

    // Choosing 17 in the red box stores it as the red byte; shown again, 17 is selected.
    choose(E::START_RED, 17);
    // Index 2 is red, since the bytes are stored in the same blue, green, red order as in the
    // script line.
    EXPECT_EQ(sprite(0).startColor[2], 17);
    // Going to another sprite and back fills the box from the stored sprite, so the next check
    // does not just read the selection left by the test.
    choose(E::PARTICLE_BOX, 1);
    choose(E::PARTICLE_BOX, 0);
    EXPECT_EQ(dialog_->selection(E::START_RED), 17);

    struct Typed {
        int id;
        const char* text;
    };
    for (const Typed& t : {Typed{E::WAIT_TIME, "9"}, Typed{E::GREEN_CHANGE, "-3"}, Typed{E::MOVE_Y, "2.5"},
                           Typed{E::SIZE_CHANGE, "0.75"}})
        type(t.id, t.text);
    EXPECT_EQ(sprite(0).wait, 9);
    // A colour change is kept in 16 unsigned bits, so -3 becomes 65536 - 3 = 65533, which is
    // 0xFFFD.
    EXPECT_EQ(sprite(0).colorChange[1], 0xFFFD);
    EXPECT_FLOAT_EQ(sprite(0).startVelocity[1], 2.5f);
    EXPECT_FLOAT_EQ(sprite(0).sizeChange, 0.75f);
    // Sprite 2 came from the same line as sprite 0, so an edit that was applied to both would show
    // here.
    EXPECT_EQ(sprite(2).wait, 5) << "only the shown sprite";

    // A position of 5.0 overwritten with no number: 0, shown "0.0"; already 0, nothing changes.
    type(E::START_X, "five");
    EXPECT_FLOAT_EQ(sprite(0).startOffset[0], 0.0f);
    EXPECT_EQ(dialog_->text(E::START_X), "0.0");
    type(E::START_X, "zero");
    EXPECT_EQ(dialog_->text(E::START_X), "zero");

    // "Max Size" below 2 goes back to the stored size; 2 is stored.
    type(E::MAX_SIZE, "1");
    EXPECT_EQ(dialog_->text(E::MAX_SIZE), "8");
    EXPECT_FLOAT_EQ(editor().current_.maxSize, 8.0f);
    type(E::MAX_SIZE, "2");
    EXPECT_FLOAT_EQ(editor().current_.maxSize, 2.0f);
    type(E::MIN_SIZE, "0");
    EXPECT_EQ(dialog_->text(E::MIN_SIZE), "1");
}

TEST_F(ParticleEditTest, SpriteNewAndDeleteKeepTheirBounds) {
    chooseScript(10001);
    // "New " on sprite 2 of 4 gives 5 whose sprites 2 and 3 are equal, sprite 2 shown.
    click(E::NEW_PARTICLE);
    // The three sprites have become four: a copy of sprite 0 stands beside it, which moves the one
    // that climbs from index 1 to index 2.
    ASSERT_EQ(editor().current_.sprites.size(), 4u);
    choose(E::PARTICLE_BOX, 2);
    type(E::WAIT_TIME, "42");
    click(E::NEW_PARTICLE);
    ASSERT_EQ(editor().current_.sprites.size(), 5u);
    EXPECT_EQ(sprite(2).wait, 42);
    EXPECT_EQ(sprite(3).wait, 42);
    // The last sprite still waits 5: the copy was inserted next to its source and pushed this one
    // from index 3 to 4 without overwriting it.
    EXPECT_EQ(sprite(4).wait, 5);
    EXPECT_EQ(dialog_->selection(E::PARTICLE_BOX), 2);
    EXPECT_EQ(editor().selectedParticle_, 2u);
    ASSERT_NE(preview(), nullptr);
    // The preview was made again from the longer list and did not keep its earlier count.
    EXPECT_EQ(preview()->getCount(), 5);

    // Deleting the last shows the one before it.
    choose(E::PARTICLE_BOX, 4);
    click(E::DELETE_PARTICLE);
    EXPECT_EQ(editor().current_.sprites.size(), 4u);
    // Index 4 no longer exists after the delete, so the selection has to step back to 3 or it
    // would point past the end.
    EXPECT_EQ(editor().selectedParticle_, 3u);

    // One sprite: "Delete" switches itself off and keeps it; "Draw only" changes nothing.
    click(E::CANCEL_SCRIPT);
    chooseScript(10002);
    click(E::DELETE_PARTICLE);
    EXPECT_EQ(editor().current_.sprites.size(), 1u);
    // The button was still enabled when clicked; it is the refused delete that turns it off.
    EXPECT_FALSE(dialog_->find(E::DELETE_PARTICLE)->enabled);
    click(E::DRAW_ONLY);
    // With one sprite "Draw only" would show the same picture, so the state is not entered and the
    // script box stays usable.
    EXPECT_FALSE(editor().drawingOne());
    EXPECT_EQ(enabled().count(E::SCRIPT_BOX), 1u);
    // With two again it may go.
    click(E::NEW_PARTICLE);
    EXPECT_TRUE(dialog_->find(E::DELETE_PARTICLE)->enabled);

    // At 255 "New " switches itself off.
    editor().current_.sprites.resize(255, sprite(0));
    // The list was filled directly, past the editor's own buttons, so "New" is still enabled here
    // and finds the limit only when clicked.
    click(E::NEW_PARTICLE);
    EXPECT_EQ(editor().current_.sprites.size(), 255u);
    EXPECT_FALSE(dialog_->find(E::NEW_PARTICLE)->enabled);
}

TEST_F(ParticleEditTest, ThePreviewIsMadeAtThePlayerForEachChangeAndFollowsThePlayer) {
    chooseScript(10002);
    ASSERT_NE(preview(), nullptr);
    // Counts the living emitters, so a preview that was replaced but not destroyed would be
    // noticed.
    EXPECT_EQ(ParticleEmitter::all().size(), 1u);
    EXPECT_EQ(preview()->getTexture(), texture(TEXTURE_A));
    EXPECT_EQ(preview()->getBlendMode(), 1);
    // Started at the player, one above it, one step up.
    preview()->update();
    EXPECT_FLOAT_EQ(preview()->vertex(0).position.x, 10.0f);
    // The player's 20, the start offset of 1 and one step of climbing 1 make 22.
    EXPECT_FLOAT_EQ(preview()->vertex(0).position.y, 22.0f);
    EXPECT_FLOAT_EQ(preview()->vertex(0).position.z, 30.0f);

    // The player walks on (or a job change puts a new actor elsewhere): the next frame step takes the
    // place, and the next restart of the sprite is there.
    player_ = Vec3(-40.0f, 5.0f, 70.0f);
    // The editor takes the player's place in its frame step, not while the emitter updates, so
    // moving the player has no effect before this call.
    services_.runFrameStep();
    EXPECT_FLOAT_EQ(editor().previewPosition().x, -40.0f);
    // The sprite lives 4 steps and has done one. Four more end that life and make the first step
    // of the next, which starts at the new place: 5 + 1 + 1 = 7.
    for (int i = 0; i < 4; ++i) preview()->update();
    EXPECT_FLOAT_EQ(preview()->vertex(0).position.x, -40.0f);
    EXPECT_FLOAT_EQ(preview()->vertex(0).position.y, 7.0f);

    // Each change of the emitter's shape makes the preview anew, at the player, with the change.
    choose(E::TEXTURE, 1);
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(preview()->getTexture(), texture(TEXTURE_B));
    EXPECT_EQ(editor().currentTexture_, TEXTURE_B);
    // The model does not toggle a check box on a click, so the new state is set first and the
    // click then reports it.
    dialog_->setChecked(E::BLEND_ONE, false);
    click(E::BLEND_ONE);
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(preview()->getBlendMode(), 0);
    type(E::INIT_DELAY, "6");
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(preview()->particle(0).wait, 6) << "the first wait counts from the new emitter";
    click(E::NEW_PARTICLE);
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(preview()->getCount(), 2);
    EXPECT_EQ(ParticleEmitter::all().size(), 1u) << "the old preview is gone each time";

    // Without a player's actor no preview, and a line says so.
    hasPlayer_ = false;
    // Any change that makes the preview anew would do. The old preview is dropped and no new one
    // can be placed.
    type(E::MAX_SIZE, "20");
    EXPECT_EQ(preview(), nullptr);
    EXPECT_TRUE(log_.has("no player's actor"));
    services_.runFrameStep();
    // A failed query leaves the stored position alone; it does not fall back to the origin.
    EXPECT_FLOAT_EQ(editor().previewPosition().x, -40.0f) << "the last place stays";
    EXPECT_TRUE(ParticleEmitter::all().empty());

    // Without any effect texture a script has none: no preview (the emitter would assert), a line.
    hasPlayer_ = true;
    click(E::CANCEL_SCRIPT);
    // From here the effect manager has no texture that the script could be given.
    EffectManager::instance().release();
    chooseScript(10001);
    // The script is still loaded and chosen; only its preview is missing.
    EXPECT_EQ(editor().selectedScript_, 10001u);
    EXPECT_EQ(editor().current_.texture, nullptr);
    EXPECT_EQ(preview(), nullptr);
    EXPECT_TRUE(log_.has("script 10001 has no texture"));
}

TEST_F(ParticleEditTest, DrawOnlyDrawsTheShownSpriteAndItsEditsGoBackIntoTheEmitter) {
    chooseScript(10001);
    choose(E::PARTICLE_BOX, 1);
    click(E::DRAW_ONLY);
    ASSERT_TRUE(editor().drawingOne());
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(preview()->getCount(), 1);
    // Lifetime 4 belongs to the climbing sprite at index 1; its neighbours have 10.
    EXPECT_EQ(preview()->particle(0).description->lifetime, 4) << "the shown sprite";
    // An edit that remakes the preview keeps only that sprite drawn.
    type(E::INIT_DELAY, "2");
    EXPECT_TRUE(editor().drawingOne());
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(preview()->getCount(), 1);
    type(E::WAIT_TIME, "9");
    // Leaving the state puts the edited sprite back among the others, so both the edits made while
    // it was drawn alone must be found at index 1.
    click(E::DRAW_EMIT);
    EXPECT_FALSE(editor().drawingOne());
    ASSERT_EQ(editor().current_.sprites.size(), 3u);
    EXPECT_EQ(sprite(1).wait, 9);
    EXPECT_EQ(sprite(1).firstDelay, 2);
    // The neighbour keeps its own wait of 5, so the sprite went back to its own place and not to
    // the front.
    EXPECT_EQ(sprite(0).wait, 5);
    EXPECT_EQ(preview()->getCount(), 3);
}

TEST_F(ParticleEditTest, ClosingWhileOneSpriteIsDrawnLeavesTheWholeEmitter) {
    chooseScript(10001);
    choose(E::PARTICLE_BOX, 2);
    click(E::DRAW_ONLY);
    type(E::PLAY_TIME, "12");
    // Closes without "Draw Emit", so closing itself has to leave the one-sprite state and put the
    // edited sprite back.
    Tool::instance().init(0);
    EXPECT_EQ(preview(), nullptr);
    EXPECT_TRUE(ParticleEmitter::all().empty());
    EXPECT_FALSE(editor().drawingOne());
    // The editor is a singleton and keeps its current emitter after the dialog has gone, which is
    // why its state can be checked here and why it matters to the next opening.
    ASSERT_EQ(editor().current_.sprites.size(), 3u);
    EXPECT_EQ(sprite(2).lifetime, 12);
    // The count is a field of its own beside the list. Left at the 1 of the single drawing, it
    // would disagree with the three sprites.
    EXPECT_EQ(editor().current_.particleCount, 3);
    services_.runFrameStep();  // no frame step is left behind

    // Open again and load: the emitter read replaces a whole one (clean under AddressSanitizer).
    open();
    chooseScript(10002);
    EXPECT_EQ(editor().current_.sprites.size(), 1u);
    ASSERT_NE(preview(), nullptr);
    // One step makes the preview work on the newly read sprite, so data left from the replaced
    // emitter would be touched here.
    preview()->update();
    click(E::CANCEL_SCRIPT);
}

TEST_F(ParticleEditTest, ANewScriptTakesTheFirstFreeNumberAndIsListedOnceSaved) {
    // Every number from 10001 to 10256 in use: the new one is 10257.
    std::string list;
    // 256 entries with empty comments. For most of them no script file exists; finding a free
    // number needs only the list.
    for (int n = 10001; n <= 10256; ++n) list += std::to_string(n) + "\t\n";
    put("tool/effect/particle_list.txt", list);
    // The list is read on opening, so the tool has to open again to see the new file.
    open();
    click(E::NEW_SCRIPT);
    EXPECT_EQ(editor().selectedScript_, 10257u);
    // The number is reserved in the dialog, but the script does not count as a saved one until
    // "Save" makes this 10257 as well.
    EXPECT_EQ(editor().currentScript_, 0u);
    const Platform::ToolControl* box = dialog_->find(E::SCRIPT_BOX);
    // The box already shows the new number although the list file does not contain it yet.
    ASSERT_EQ(box->items.size(), 257u);
    EXPECT_EQ(box->items[256], "10257");
    EXPECT_EQ(box->selection, 256);
    EXPECT_EQ(dialog_->text(E::COMMENT), E::DEFAULT_SAMPLE);
    EXPECT_EQ(editor().current_.sprites.size(), 2u) << "the template's";
    ASSERT_NE(preview(), nullptr);

    // The tab separates number and comment in the list file, so one inside the comment has to
    // become a space or the line would read differently next time.
    type(E::COMMENT, "sparks\tand more");
    type(E::WAIT_TIME, "7");
    click(E::SAVE_SCRIPT);
    EXPECT_EQ(editor().currentScript_, 10257u);
    ASSERT_EQ(editor().scripts_.size(), 257u);
    EXPECT_EQ(editor().scripts_.back().number, 10257u);
    EXPECT_EQ(editor().scripts_.back().comment, "sparks and more");
    EXPECT_TRUE(dialog_->find(E::SCRIPT_BOX)->enabled);
    // Saved lines end in a carriage return and a line feed, while the lists written by this test
    // have a line feed alone; both are read.
    EXPECT_NE(read("tool/effect/particle_list.txt").find("10257\tsparks and more\r\n"), std::string::npos);

    // Delete takes it out of the list again, and the export has nothing missing.
    click(E::DELETE_SCRIPT);
    EXPECT_EQ(editor().scripts_.size(), 256u);
    EXPECT_EQ(editor().selectedScript_, 0u);
    // The export needs the file of each listed script, and only 10001 and 10002 have one, so the
    // list is cut down to them and read again.
    put("tool/effect/particle_list.txt", "10001\t\n10002\t\n");
    open();
    click(E::SAVE_BINARY);
    // Each script takes 28 bytes, 52 for each sprite and 64 more: 28 + 156 + 64 = 248 for three
    // sprites and 28 + 52 + 64 = 144 for one, 392 together.
    EXPECT_EQ(read("data/effect/particle/particleEmitter.eff").size(), (28u + 3 * 52 + 64) + (28u + 52 + 64));
}

}  // namespace
