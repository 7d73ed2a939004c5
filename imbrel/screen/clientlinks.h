#pragma once
// What the running client installs once at start-up for the links the screen's folder fills: the UI
// texture cache, the world entry, the option settings and their appliers, the attack gate and the
// server number; the links that reach the game windows come with those windows (installGameWindows).
// The program calls it before the device exists; the assembled-client test calls the same function,
// so what it checks is what runs. `uninstallClientLinks` takes them back: each interface then answers
// as it does with nothing installed (for tests that assemble twice).
void installClientLinks();
void uninstallClientLinks();
