// A stand-in programmer library for the binding tests: every entry point returns 0 and
// does nothing. Built twice: with all 27 names (a "vendor" library, not the simulator),
// and without FT9_GetFlashCRC (a library the program must refuse).
#if defined(_WIN32)
#define STUB_EXPORT extern "C" __declspec(dllexport)
#else
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#define STUB(name)                                                                                           \
    STUB_EXPORT unsigned name() {                                                                            \
        return 0;                                                                                            \
    }

STUB(FT9_SetLoadProgressClbk)
STUB(FT9_EnableDebug)
STUB(FT9_GetTube)
STUB(FT9_SetTube)
STUB(FT9_WriteReg)
STUB(FT9_ReadRegs)
STUB(FT9_ReadPM)
STUB(FT9_WritePM)
STUB(FT9_SetBrk)
STUB(FT9_Execute)
STUB(FT9_Continue)
STUB(FT9_Reset)
STUB(FT9_EraseChip)
STUB(FT9_LoadBinFile)
STUB(FT9_LoadHexFile)
STUB(FT9_WriteRAMBlock)
STUB(FT9_ReadRAMBlock)
STUB(FT9_OpenProg)
STUB(FT9_CloseProg)
STUB(FT9_IsBinBtlZoneFree)
STUB(FT9_IsHexBtlZoneFree)
STUB(FT9_GetChipID)
STUB(FT9_HWReset)
STUB(FT9_ReadEFuse)
STUB(FT9_WriteEFuseBit)
STUB(FT9_LoadBinArray)
#ifndef STUB_WITHOUT_FLASH_CRC
STUB(FT9_GetFlashCRC)
#endif
