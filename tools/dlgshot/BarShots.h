// Pictures of the main frame's status bar, the debug window, the tool bars, the palettes and the
// text style bar; the status bar and the debug window bound to a score (a file,
// or a new score when none is given).
#pragma once
#include <string>

// 0 when the picture was written; else the exit status, with the reason on stderr.
int ShotStatusBar(const std::string& out, const std::string& score);
int ShotDebugWindow(const std::string& out, const std::string& score);
// The step-time entry window ("step") or the stand-alone duration palette ("durations"), shown
// floating over a frame; 2 for another name.
int ShotStepWindow(const std::string& name, const std::string& out, const std::string& score);
// chord, chord:frames: the chord window in suffix or frames mode over the chord library and the
// guitar-frame library files named "CHORDS,FRAMES" (new libraries where none is named); 2 for
// another name.
int ShotChordWindow(const std::string& name, const std::string& out, const std::string& libs);
// The graphic window in an area of a main frame, as Window > Graphic Window shows it on the score.
int ShotGraphicWindow(const std::string& out, const std::string& score);
// The standard tool bar ("stdtoolbar"), the main tool bar ("maintoolbar"), the text style bar
// ("stylebar") or a palette ("palette:NAME"); 2 for a name that is none of them.
int ShotToolWindow(const std::string& name, const std::string& out);
// The rack window over a small engine of its own: three instruments (the second muted, the
// third on a preset), an effect, the pre-gain at -6 dB ("rack").
int ShotRackWindow(const std::string& out);
// The gain fader at 0 dB ("fader").
int ShotFader(const std::string& out);
