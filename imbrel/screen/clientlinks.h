#pragma once
// What the running client installs once at start-up so that every link interface between the game's
// folders reaches its real target: the UI texture cache, the world entry, the option settings and
// their appliers, the text commands, the attack gate and the rest. The program calls it before the
// device exists; the assembled-client test calls the same function, so what it checks is what runs.
// `uninstallClientLinks` puts every interface back to its defaults (for tests that assemble twice).
void installClientLinks();
void uninstallClientLinks();
