// The graphic window's shared fonts and the measures made from them, one set per process, made
// the first time they are asked for: font A (normal), B (semi-bold) and C (italic), 8 points on
// the screen; CharWidth, the average width of font B; LineHeight, its height with external
// leading, at least 8.
#pragma once
class CFont;

namespace sequencer {
enum GraphicFontKind { kFontA, kFontB, kFontC };
CFont* GraphicFont(GraphicFontKind kind);
int CharWidth();
int LineHeight();
// n characters wide.
inline int ColumnWidth(int n) { return n * CharWidth(); }
// n row units at a vertical zoom divisor: (2 x LineHeight / divisor) x n.
inline int RowUnit(int n, int divisor) { return divisor > 0 ? (2 * LineHeight() / divisor) * n : 0; }
}  // namespace sequencer
