#pragma once
#include "tablefixture.h"

// One record per table, every value at its literal byte position.
Bytes literalSword();            // items.scr, 1016 bytes, no trailing entries
Bytes literalSkill();            // skills.scr, 1492 bytes, no trailing entries
Bytes literalMonster();          // mobs.scr, 1564 bytes
Bytes literalNpc();              // npcs.scr, 852 bytes
Bytes literalDialogue();         // npc.scr, 396 bytes
Bytes literalQuest();            // quests.scr, 4548 bytes
Bytes literalHelp();             // helps.scr, 1624 bytes
Bytes literalEmote();            // emoticon.zerath, 40 bytes
Bytes literalChivalry();         // chivalry.scr, 52 bytes
Bytes literalUpgrade();          // upgradeitems.scr, 44 bytes
Bytes literalExtra();            // items_extra.zerath, 44 bytes
Bytes literalSkillButton();      // musajung.zerath, 104 bytes
Bytes literalNpcSkillButtons();  // npcmusajung.zerath: count 10, then two 32-byte records
