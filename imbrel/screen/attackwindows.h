#pragma once
// What the local player's automatic attack asks of the in-game screen: whether a window that takes
// the player's attention is open, and which notice the notice panel shows. The program installs
// InGameAttackWindows; the default (tests) has no window open and no notice up.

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

// The in-game screen's answers. The dialog kind is the number of the notice the screen's notice panel
// shows (a trade request, party invitation or duel request holds the attack while it is up). The
// attention windows are the shop, trade and stall windows and the party request, duel and
// incoming-request windows while shown; the chat log's trade advert is never on.
class InGameAttackWindows : public AttackWindowQuery {
public:
    bool attentionWindowOpen() const override;
    int dialogKind() const override;
};

// The program's answers, for its whole run.
InGameAttackWindows& inGameAttackWindows();
