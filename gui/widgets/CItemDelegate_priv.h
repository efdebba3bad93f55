// Internals of the item delegate that white-box tests reach.
#pragma once

// On: every cell is laid out by the base delegate's own paint, its text measured on each paint,
// so that a test can compare the delegate's pictures with it. Off (the default): measured texts
// are kept per cell.
void ITEMDELEGATE_SetBaseLayout(bool On);

// On: grid lines are always stroked with the pen, never filled as rectangles, so that a test can
// compare the two pictures. Off (the default): filled where the pictures are the same.
void ITEMDELEGATE_SetGridAsLines(bool On);
