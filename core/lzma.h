// LZMA_: streaming encoder and decoder for the LZMA compressed format.
//
// Both directions work on caller-supplied buffers of any size and keep their progress between
// calls, so data of any length passes through fixed memory. Each codec record owns tables
// sized by its settings (the encoder's by its dictionary and level, the decoder's by the
// stream header): a record starts zeroed (`LZMA_DECODER Dec = {}`), its init function keeps
// tables that are large enough and its free function releases them.
//
// The decoder reads the 13-byte header (properties byte, U32 dictionary size, U64
// uncompressed size) from the start of its input; the encoder writes only the compressed
// data, and its owner puts the header in front. No end marker is written or accepted: the
// reader stops after the number of bytes the header declares.
#pragma once

#include "core/types.h"

enum {
  LZMA_ERR_USAGE = -101,  // bad call: no output space, no input without final, ...
  LZMA_ERR_DATA = -102,   // invalid or truncated bit stream
  LZMA_ERR_PARAM = -103,  // parameter out of range (encoder settings or stream header)
  LZMA_ERR_MEMORY = -104, // the tables for the settings or the header could not be allocated
};

enum {
  LZMA_HEADER_SIZE = 13,     // properties byte, U32 dictionary size, U64 data size
  LZMA_MAX_DICT = 0x100000,  // largest dictionary either direction accepts
  LZMA_MIN_DICT = 0x1000,    // smaller header dictionaries are decoded with this one
  LZMA_MIN_MATCH = 2,        // shortest match the format codes
  LZMA_MAX_MATCH = 273,      // longest match the format codes
  LZMA_MAX_LCLP = 12,        // largest lc + lp
  LZMA_NUM_STATES = 12,      // states of the symbol state machine
  LZMA_MAX_POS_STATES = 16,  // 1 << largest pb
  LZMA_LIT_PROBS = 0x300,    // literal probabilities per context
  LZMA_NUM_LEN_STATES = 4,   // distance slot trees, chosen by the match length
  LZMA_NUM_SLOTS = 64,       // distance slots
  LZMA_NUM_SPEC_PROBS = 115, // reverse-coded middle bits of slots 4 to 13 (index 0 unused)
  LZMA_NUM_ALIGN_PROBS = 16, // reverse-coded low 4 bits of slots 14 and above
  LZMA_NUM_REPS = 4,         // recent distances a match can repeat
  LZMA_SYMBOL_BYTES = 64,    // more compressed bytes than one symbol ever reads or makes
  LZMA_TAIL_FILL = 2 * LZMA_SYMBOL_BYTES, // decoder input kept between calls, at most
  LZMA_TAIL_SIZE = 3 * LZMA_SYMBOL_BYTES, // and zeros behind the last input
  LZMA_STAGE_SIZE = 128,                  // encoder output staging; more than one symbol makes
  LZMA_MAX_DEPTH = 256,                   // longest hash chain walk (level 9)
};

// Decoder steps.
enum LZMA_DECODER_STEP {
  LZMA_DEC_HEADER = 0,
  LZMA_DEC_SYMBOLS = 1,
  LZMA_DEC_DONE = 3,
  LZMA_DEC_FAILED = 4,
};

// Encoder steps.
enum LZMA_ENCODER_STEP {
  LZMA_ENC_RUNNING = 0,
  LZMA_ENC_DONE = 1,
};

// Buffers of one call; the codec advances the pointers and counts.
struct LZMA_STREAM {
  U32 NumBytesIn;  // input bytes available
  const U8* pIn;   // next input byte
  U32 NumBytesOut; // output space left
  U8* pOut;        // next output byte
};

// Encoder settings.
struct LZMA_PARAMS {
  U32 lc;       // literal context bits, 0 to 8
  U32 lp;       // literal position bits, 0 to 4
  U32 pb;       // position bits, 0 to 4
  U32 MinMatch; // shortest match at a new distance coded, 2 to 273
  U32 MaxMatch; // longest match coded, MinMatch to 273
  U32 DictSize; // dictionary size, above MaxMatch and at most LZMA_MAX_DICT
  U32 Level;    // match search effort, 0 to 9
};

// Probabilities of the length coder, one set for matches and one for repeated matches.
struct LZMA_LEN_PROBS {
  U16 Choice;                       // low lengths (0) or longer
  U16 Choice2;                      // middle lengths (0) or high
  U16 aLow[LZMA_MAX_POS_STATES][8]; // 3-bit trees for lengths 2 to 9
  U16 aMid[LZMA_MAX_POS_STATES][8]; // 3-bit trees for lengths 10 to 17
  U16 aHigh[256];                   // 8-bit tree for lengths 18 to 273
};

// The adaptive probabilities of the format but the literal trees, whose number depends on
// lc + lp and which live in a table of their own.
struct LZMA_PROBS {
  U16 aIsMatch[LZMA_NUM_STATES][LZMA_MAX_POS_STATES];    // literal (0) or match
  U16 aIsRep[LZMA_NUM_STATES];                           // new distance (0) or repeated
  U16 aIsRepG0[LZMA_NUM_STATES];                         // last distance (0) or older
  U16 aIsRepG1[LZMA_NUM_STATES];                         // second (0) or older
  U16 aIsRepG2[LZMA_NUM_STATES];                         // third (0) or fourth
  U16 aIsRep0Long[LZMA_NUM_STATES][LZMA_MAX_POS_STATES]; // one byte (0) or a length follows
  U16 aSlot[LZMA_NUM_LEN_STATES][LZMA_NUM_SLOTS];        // 6-bit distance slot trees
  U16 aSpec[LZMA_NUM_SPEC_PROBS];                        // middle distance bits
  U16 aAlign[LZMA_NUM_ALIGN_PROBS];                      // alignment bits
  LZMA_LEN_PROBS Len;                                    // match lengths
  LZMA_LEN_PROBS RepLen;                                 // repeated match lengths
};

struct LZMA_DECODER {
  // Header values
  U32 lc;           // literal context bits
  U32 lp;           // literal position bits
  U32 pb;           // position bits
  U32 LpMask;       // (1 << lp) - 1
  U32 PbMask;       // (1 << pb) - 1
  U32 DictSize;     // window size in use: the header's, at least LZMA_MIN_DICT
  U64 DeclaredSize; // uncompressed size from the header
  U64 NumLeft;      // bytes still to produce
  U64 NumProduced;  // bytes produced so far
  // Range decoder
  U32 Range; // current range
  U32 Code;  // code value within the range
  I32 Error; // sticky error code, 0 while the stream is sound
  // Input kept between calls: the header, or the last bytes of a call too few for a symbol
  U8 aTail[LZMA_TAIL_SIZE]; // kept bytes
  U32 TailFill;             // bytes in aTail, from its start
  // Model
  LZMA_PROBS Probs;        // adaptive probabilities
  U16* pLiteral;           // literal trees, LZMA_LIT_PROBS << (lc + lp) of them in use
  U32 LiteralCap;          // probabilities allocated at pLiteral
  U8* pWindow;             // recent output, circular at WinSize; only produced bytes are read
  U32 WindowCap;           // bytes allocated at pWindow
  U32 WinSize;             // DictSize and a few bytes for word copies (see lzma_dec.cpp)
  U32 WinPos;              // window index of the next byte
  U32 aRep[LZMA_NUM_REPS]; // last four match distances, minus 1, newest first
  U32 State;               // symbol state machine, 0 to 11
  U32 CopyLen;             // bytes of the current match still to copy
  I32 Step;                // LZMA_DECODER_STEP
};

// One match found at a position.
struct LZMA_MATCH {
  U32 Len;  // length
  U32 Dist; // distance, 1 = the previous byte
};

// Encoder match finder: hash chains over a linear window that holds the dictionary, the
// current position and the look-ahead; the window slides down when its end is reached.
// Window index i is the input position Base + i (wrapping; only differences are used).
struct LZMA_MATCH_FINDER {
  U8* pBuf;       // window
  U32 BufSize;    // usable bytes at pBuf (8 more are allocated for word reads)
  U32 Cur;        // index of the position the encoder codes next
  U32 End;        // index after the last input byte
  U32 Hashed;     // index of the first position not yet entered into the chains
  U32 Base;       // input position of index 0
  U32* pHead;     // newest position per hash of 4 bytes
  U32 HeadShift;  // 32 - hash bits of pHead
  U32* pShort;    // newest position per hash of the short key
  U32 ShortShift; // 32 - hash bits of pShort
  U32 ShortMask;  // bytes of the short key (0xFFFF or 0xFFFFFF); 0 without the table
  U32* pChain;    // per position (circular): the previous position with the same hash
  U32 ChainMask;  // chain slots - 1, a power of two minus one, at least DictSize - 1
  U32 aCap[4];    // elements allocated at pBuf, pHead, pShort, pChain
  U32 MaxDist;    // largest distance searched
  U32 Depth;      // chain entries tried per search
  U32 NiceLen;    // a match this long ends the search
  U32 NumMatches; // matches found by the last search, in aMatch
  LZMA_MATCH aMatch[LZMA_MAX_DEPTH + 2]; // each longer than the one before, nearest first
};

struct LZMA_ENCODER {
  LZMA_PARAMS Params; // settings from LZMA_EncodeInit
  // Range encoder
  U64 Low;        // low end of the range, with the carry in bit 32
  U32 Range;      // current range
  U8 Cache;       // last byte held back for a possible carry
  U64 NumPending; // held-back bytes: the cache and the 0xFF bytes after it
  // Output staging, used when the caller's buffer is full
  U8 aStage[LZMA_STAGE_SIZE]; // staged bytes
  U32 NumStaged;              // bytes in aStage, from its start
  U8 RunByte;                 // value of a run of carried bytes delivered before the staged ones
  U64 RunLen;                 // bytes left in that run
  // Model
  LZMA_PROBS Probs;        // adaptive probabilities
  U16* pLiteral;           // literal trees, LZMA_LIT_PROBS << (lc + lp)
  U32 LiteralCap;          // probabilities allocated at pLiteral
  U32 State;               // symbol state machine, 0 to 11
  U32 aRep[LZMA_NUM_REPS]; // last four match distances, minus 1, newest first
  U64 CodedPos;            // bytes coded so far (low bits select contexts)
  // Parsing
  bool HaveMatches;     // the match finder's list is that of the current position
  bool InputEnded;      // final call seen and every input byte taken
  LZMA_MATCH_FINDER Mf; // match finder
  I32 Step;             // LZMA_ENCODER_STEP
};

// Resets the decoder to wait for a header.
void LZMA_DecodeInit(LZMA_DECODER* pDec);

// Decodes from pStream's input into its output. Final tells that no input follows.
// Returns 1 when every declared byte has been produced, 0 when more input or output space
// is needed, or a negative code; LZMA_ERR_DATA, LZMA_ERR_PARAM and LZMA_ERR_MEMORY are
// sticky.
I32 LZMA_Decode(LZMA_DECODER* pDec, LZMA_STREAM* pStream, int Final);

// Releases the decoder's tables and zeroes the record.
void LZMA_DecodeFree(LZMA_DECODER* pDec);

// Checks the settings, sizes the tables and resets the encoder; 0, LZMA_ERR_PARAM or
// LZMA_ERR_MEMORY.
I32 LZMA_EncodeInit(LZMA_ENCODER* pEnc, const LZMA_PARAMS* pParams);

// Compresses pStream's input into its output. Final tells that no input follows.
// Returns 1 when the stream has been finished and every byte delivered, 0 when more input
// or output space is needed, or LZMA_ERR_USAGE.
I32 LZMA_Encode(LZMA_ENCODER* pEnc, LZMA_STREAM* pStream, int Final);

// Releases the encoder's tables and zeroes the record.
void LZMA_EncodeFree(LZMA_ENCODER* pEnc);
