#pragma once

// The test programs whose windows go to an X display: each starts an Xvfb
// server of its own on a display number the server picks, with DISPLAY set
// to it (and KEPLAN_DISPLAY and KEPLAN_SCRIPT unset), and ends it with the program. Their
// tests skip when Xvfb cannot run (StandInDisplayOpen() is then false).

// Runs the program's tests under a fresh Xvfb: its main.
int RunTestsUnderXvfb(int argc, char** argv);
