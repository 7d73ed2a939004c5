#pragma once
// What the local player's automatic attack asks of the in-game screen: whether a window that takes
// the player's attention is open, and which notice the notice panel shows. The program installs the
// in-game screen's answers (InGameAttackWindows, imbrel/screen/ingameattackwindows.h) with the
// client's links; before that (the login and select screens) there is no in-game screen, so no window
// is open and no notice up.

class AttackWindowQuery {
public:
    virtual ~AttackWindowQuery() = default;
    // One of the six attention windows is visible, or the seventh reports its state 1.
    virtual bool attentionWindowOpen() const = 0;
    // The kind of the dialog the dialog window shows; 0 when none.
    virtual int dialogKind() const = 0;

    static AttackWindowQuery& current();
    // Null goes back to the answers of no in-game screen. The caller keeps ownership.
    static void install(AttackWindowQuery* query);
};
