// Records built byte by byte at the positions the file formats give, independent of the record
// classes' constants: the loaders and the data builder are both checked against them.
#include "literalrecords.h"

// Every field placed at its byte position in the file format, independent of the code's constants.
Bytes literalSword() {
    // The zero fill is part of the expected result: mkdata_test.cpp compares the whole buffer with
    // the builder's output, so a byte not written below must be zero there too. The size is the
    // bare record, with no trailing entries after it.
    Bytes b(1016, 0);
    putStr(b, 0, "\xBF\xEC\xB0\xCB");  // CP949 "우검"
    put32(b, 256, 70123);
    putStr(b, 260, "\xC0\xFC\xBC\xB3");
    put32(b, 772, 6);
    put32(b, 776, 31);
    put32(b, 780, 32);
    put16(b, 784, 7);
    put32(b, 796, 40);
    put32(b, 800, 123456);
    put8(b, 804, 1);
    put8(b, 805, 1);
    put8(b, 806, 7);
    put8(b, 807, 1);
    put8(b, 808, 3);
    put8(b, 809, 10);
    // 144 is above 127, so it survives only if the byte is handled as unsigned.
    put8(b, 810, 144);
    for (int s = 0; s < 5; ++s) put16(b, 812 + 2 * s, 11 + s);
    // This zero is already in the buffer; writing it shows that the four class_flags bytes start
    // at 823, not at 824.
    put8(b, 823, 0);
    put8(b, 824, 1);
    put8(b, 825, 1);
    put8(b, 826, 2);
    put32(b, 828, 9);
    put8(b, 832, 2);
    put8(b, 833, 1);
    put8(b, 834, 5);
    put8(b, 835, 2);
    for (int i = 0; i < 8; ++i) put8(b, 836 + i, 20 + i);
    // Bonus and harmony alternate, four bytes per pair: pair 0 is at 846 and 848, pair 4 at 862
    // and 864. The builder source gives them as two separate lists, so this checks the
    // interleaving, and the negative halves check the sign.
    for (int s = 0; s < 5; ++s) {
        put16(b, 846 + 4 * s, 100 + s);
        put16(b, 848 + 4 * s, -(100 + s));
    }
    put32(b, 868, 250);
    put32(b, 872, 300);
    put32(b, 876, 301);
    put32(b, 880, 260);
    put32(b, 884, 400);
    put32(b, 888, 401);
    put16(b, 894, 50);
    put16(b, 896, 51);
    // These fractions are exact in binary, so the float here and the one parsed from text have the
    // same bits and can be compared byte for byte.
    putFloat(b, 900, 0.25f);
    putFloat(b, 904, 0.125f);
    putFloat(b, 908, 3.5f);
    for (int k = 0; k < 4; ++k) {
        put16(b, 914 + 4 * k, 60 + k);
        put16(b, 916 + 4 * k, 70 + k);
    }
    put16(b, 966, 999);
    put32(b, 972, 103);
    putFloat(b, 976, 1500.5f);
    putFloat(b, 980, -20.25f);
    put32(b, 984, 77);
    put32(b, 988, 4);
    put8(b, 996, 1);
    put32(b, 1000, 4711);
    return b;
}

// Each array gets its own block of ten values, so a wrong byte in a failed comparison shows both
// which array it belongs to and which element.
Bytes literalSkill() {
    Bytes b(1492, 0);
    put32(b, 0, 100321);
    putStr(b, 8, "\xC7\xD1\xB7\xE6");  // CP949 "한룡"
    put32(b, 4, 7);
    putStr(b, 263, "group");
    put16(b, 518, 3);
    put8(b, 520, 2);
    putStr(b, 521, "line one/line two//four");
    putStr(b, 1033, "extra one");
    putStr(b, 1073, "0");
    // The strides differ: the arrays at 1116 to 1468 hold 32-bit values, the one at 1408 holds
    // 16-bit values. The array at 1156 ends at 1176, where a float sits, which is why the next one
    // starts at 1180 and not directly behind it.
    for (int i = 0; i < 5; ++i) {
        put32(b, 1116 + 4 * i, 10 + i);
        put32(b, 1136 + 4 * i, 20 + i);
        put32(b, 1156 + 4 * i, 30 + i);
        put32(b, 1180 + 4 * i, 40 + i);
        put32(b, 1200 + 4 * i, 50 + i);
        put32(b, 1468 + 4 * i, 60 + i);
        put16(b, 1408 + 2 * i, 70 + i);
    }
    putFloat(b, 1176, 1.25f);
    // The product is rounded in float and need not match the bits of the nearest float to 0.1, 0.2
    // and so on, so mkdata_test.cpp compares these ten within a tolerance.
    for (int i = 0; i < 10; ++i) putFloat(b, 1220 + 4 * i, 0.1f * (i + 1));
    put32(b, 1276, 8);
    put32(b, 1280, 101);
    put32(b, 1284, 102);
    put32(b, 1288, 103);
    put32(b, 1292, 55);
    put32(b, 1296, 100322);
    put16(b, 1300, 12);
    put16(b, 1302, 5);
    put8(b, 1304, 2);  // targeting mode: placed in unread bytes
    putFloat(b, 1308, 300.0f);
    putFloat(b, 1312, 64.0f);
    put16(b, 1316, 4);  // maximum targets
    put16(b, 1318, 3);  // point cost
    put16(b, 1320, 9);  // weapon class
    put16(b, 1330, 25);
    put16(b, 1340, 29);  // required item 0: type, id, location, consumed
    put32(b, 1344, 5000);
    put8(b, 1348, 1);
    put8(b, 1349, 0);
    // Item 1 starts 12 bytes after item 0, so its type is at 1352 and its id at 1356. The zero
    // type matches a builder source that leaves the field out.
    put16(b, 1352, 0);
    put32(b, 1356, 5001);
    put16(b, 1364, 30000);
    put16(b, 1366, 40);
    put16(b, 1368, 5);
    putFloat(b, 1376, 0.5f);
    putFloat(b, 1380, 0.75f);
    put16(b, 1386, 200);
    put16(b, 1388, 150);
    for (int i = 0; i < 3; ++i) {
        put16(b, 1390 + 2 * i, 80 + i);
        put16(b, 1396 + 2 * i, 90 + i);
    }
    putFloat(b, 1404, 2.5f);
    return b;
}

Bytes literalMonster() {
    Bytes b(1564, 0);
    // 0xFFFB is -5 in 16 bits; the builder source writes the same id as -5.
    put16(b, 0, 0xFFFB);
    putStr(b, 2, "\xC3\xBB\xB7\xE6");  // "청룡"
    put16(b, 20, 12);
    put8(b, 52, 33);
    put16(b, 192, 90);
    put8(b, 204, 2);
    put32(b, 1468, 800);
    // The second skill is eight bytes after the first, not four, although the builder source lists
    // them side by side as 800 801.
    put32(b, 1476, 801);
    putFloat(b, 1508, 0.5f);
    put16(b, 1512, 15);
    putFloat(b, 1520, 2.0f);
    put16(b, 1532, 250);
    return b;
}

Bytes literalNpc() {
    Bytes b(852, 0);
    put16(b, 0, 12);
    putStr(b, 2, "\xB4\xEB\xC0\xE5\xB0\xA3");  // "대장간"
    put16(b, 20, 7);
    put8(b, 22, 2);
    put8(b, 23, 1);
    // Goods slots are 12 bytes each from 28, so slot 3 starts at 64. Sixty slots end at 28 + 720 =
    // 748, exactly where the quest ids begin.
    put32(b, 28 + 12 * 3, 11);
    put32(b, 28 + 12 * 3 + 4, 70001);
    put32(b, 28 + 12 * 3 + 8, 5);
    put32(b, 28 + 12 * 7 + 4, 70002);
    put16(b, 748, 301);
    put16(b, 812, 400);
    put8(b, 814, 3);
    put8(b, 815, 4);
    put16(b, 826, 401);
    put8(b, 828, 4);
    put8(b, 829, 6);
    put32(b, 832, 9000);
    // Fifth dialogue id: 832 + 4 * 4 = 848, the last four bytes of the record.
    put32(b, 848, 9004);
    return b;
}

Bytes literalDialogue() {
    Bytes b(396, 0);
    put32(b, 0, 2);
    putStr(b, 12, "\xC0\xFC\xBC\xB3");  // "전설"
    putStr(b, 12 + 64 * 5, "end");
    return b;
}

Bytes literalQuest() {
    Bytes b(4548, 0);
    put16(b, 0, 301);
    put8(b, 2, 4);
    putStr(b, 3, "quest");
    put8(b, 64, 3);
    put8(b, 65, 10);
    put8(b, 66, 11);
    put32(b, 72, 5000);
    put32(b, 84, 5003);
    put32(b, 88, 5010);
    put8(b, 100, 2);
    putStr(b, 104, "task one");
    put8(b, 104 + 61, 1);
    // Tasks are 220 bytes each from 104, so task 1 starts at 324 and its fields are offsets from
    // there. The area up to 4504 has room for 20 tasks.
    put8(b, 104 + 220 + 61, 4);
    put32(b, 104 + 220 + 68, 900);
    // The extra 4 selects the second item id; the first stays zero, as in the source's "0 70001".
    put32(b, 104 + 220 + 92 + 4, 70001);
    putFloat(b, 104 + 220 + 180, 1.5f);
    put32(b, 104 + 220 + 184, 1000);
    put32(b, 104 + 220 + 188, 2000);
    putFloat(b, 104 + 220 + 196, 20.0f);
    put8(b, 4504, 1);
    putFloat(b, 4508, 100.0f);
    put32(b, 4524, 40);
    put32(b, 4532, 2);
    put8(b, 4536, 10);
    put8(b, 4539, 1);
    put8(b, 4543, 4);
    put8(b, 4544, 2);
    return b;
}

Bytes literalHelp() {
    Bytes b(1624, 0);
    put32(b, 0, 12);
    put8(b, 8, 13);
    put32(b, 12, 1);
    put8(b, 17, 1);
    put8(b, 21, 10);
    put8(b, 22, 1);
    putStr(b, 23, "help");
    putStr(b, 63, "first line");
    putStr(b, 63 + 64 * 23, "last line");
    put8(b, 1599, 3);
    put8(b, 1622, 7);
    return b;
}

Bytes literalEmote() {
    Bytes b(40, 0);
    put32(b, 0, 5);
    put8(b, 4, 1);
    put32(b, 8, 30);
    put32(b, 12, 44);
    // Six values, 100 to 105, fill 16 to 39, the end of the record.
    for (int i = 0; i < 6; ++i) put32(b, 16 + 4 * i, 100 + i);
    return b;
}

Bytes literalChivalry() {
    Bytes b(52, 0);
    put32(b, 4, 20);
    put32(b, 8, 2);
    // The name field is 40 bytes and runs to the end of the record at 52.
    putStr(b, 12, "\xC7\xD1\xB7\xE6");  // "한룡"
    return b;
}

Bytes literalUpgrade() {
    Bytes b(44, 0);
    put32(b, 0, 3);
    put32(b, 4, 100);
    put32(b, 8, 501);
    put32(b, 36, 2);
    return b;
}

Bytes literalExtra() {
    Bytes b(44, 0);
    put32(b, 0, 70123);
    putFloat(b, 4, 1.5f);
    put32(b, 8, 3);
    put32(b, 12, -4);
    put32(b, 28, 120);
    put32(b, 40, 270);
    return b;
}

Bytes literalSkillButton() {
    Bytes b(104, 0);
    put32(b, 0, 100321);
    put8(b, 4, 2);
    put32(b, 8, 17);
    put32(b, 12, 55);
    put32(b, 20, 400);
    put32(b, 36, 13);
    put8(b, 42, 3);
    put32(b, 52, 7);
    put32(b, 60, 200);
    // The sixth and last link size. Setting only the final element of a list, with zeros before
    // it, shows up a wrong start or stride.
    put32(b, 100, 22);
    return b;
}

Bytes literalNpcSkillButtons() {
    Bytes b(4 + 64, 0);
    // The count comes from the source's @count line and is independent of the two records that
    // follow.
    put32(b, 0, 10);
    put32(b, 4, 200);
    put32(b, 4 + 8, 40);
    put32(b, 4 + 24, 6);
    put32(b, 4 + 32, 201);
    // 4 + 32 + 28 = 64, the last four bytes of the second record.
    put32(b, 4 + 32 + 28, 92);
    return b;
}
