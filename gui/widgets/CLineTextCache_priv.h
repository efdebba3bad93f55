// White-box hook of CLineTextCache for tests.
#pragma once

// On: every CLineTextCache draws through QPainter::drawText itself and measures with the
// painter's font metrics, the picture the kept layouts must reproduce.
void LINETEXTCACHE_SetDrawTextOnly(bool On);
