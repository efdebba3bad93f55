// Parsers of single Motorola S-record and Intel HEX lines.
//
// A line is handed in without its line end. Every invalid record is logged (catalogue
// message 25, after a warning that names what is wrong where there is one) and comes back
// with type 0, address 0 and no data.
#pragma once

#include "core/qutil.h"
#include "core/types.h"

// One parsed record.
struct CDataRecord {
  CMemBlock Block; // LoadAddr = Addr = record address; FileSize = Size = data length; Data
  I32 Type = 0;    // record type: the S-record digit, or the Intel HEX type
};

// Motorola S-record. Types 1, 2 and 3 carry data; 0, 5, 7, 8 and 9 parse without being data.
CDataRecord ParseMotFileRecord(const char* pLine, U32 Length, bool* pValid);

// Intel HEX. *pExtAddr is the extended address that data record offsets are added to; type 02
// and 04 records replace it. It starts at 0 for every file.
CDataRecord ParseHexFileRecord(const char* pLine, U32 Length, U32* pExtAddr, bool* pValid);
