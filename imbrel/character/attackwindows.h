#pragma once
// What the local player's automatic attack asks of the in-game screen: whether a window that takes
// the player's attention is open, and which notice the notice panel shows. The program installs the
// in-game screen's answers (InGameAttackWindows, imbrel/screen/ingameattackwindows.h); the default
// (tests) has no window open and no notice up.

class AttackWindowQuery {
public:
    virtual ~AttackWindowQuery() = default;
    // One of the six attention windows is visible, or the seventh reports its state 1.
    virtual bool attentionWindowOpen() const { return false; }
    // The kind of the dialog the dialog window shows; 0 when none.
    virtual int dialogKind() const { return 0; }

    static AttackWindowQuery& current();
    // Null goes back to the default. The caller keeps ownership.
    static void install(AttackWindowQuery* query);
};
