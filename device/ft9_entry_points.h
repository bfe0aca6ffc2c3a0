// The 27 entry points of FT9DebugLib as C function types: the one interface shared by the
// binding that calls them and the simulated library that exports them.
//
// Every entry point has C linkage and, on 32-bit Windows, the system's standard calling
// convention (FT9_CALL). Each returns a 32-bit status, 0 meaning success. The library writes
// exactly two bytes through each 16-bit address and calls the progress routine on the
// calling thread while FT9_LoadBinArray runs, with positions from 0 to 262144.
#pragma once

#include <cstdint>

// FT9_CALL: the calling convention of every entry point and of the progress routine. On
// 32-bit Windows it is stdcall, the convention of Windows DLL interfaces; the library exports
// the names undecorated. A build for a library of another convention defines FT9_CALL itself
// (for example -DFT9_CALL=__cdecl). Other systems have one convention.
#if !defined(FT9_CALL)
#if defined(_WIN32) && !defined(_WIN64)
#define FT9_CALL __stdcall
#else
#define FT9_CALL
#endif
#endif

extern "C" {

typedef std::uint32_t Ft9Status;
typedef void(FT9_CALL* FT9_LoadProgressFn)(std::int32_t position);

// The nine entry points the program calls.
typedef Ft9Status(FT9_CALL* FT9_SetLoadProgressClbk_t)(FT9_LoadProgressFn callback);
typedef Ft9Status(FT9_CALL* FT9_Reset_t)(std::uint8_t flag);
typedef Ft9Status(FT9_CALL* FT9_EraseChip_t)(void);
typedef Ft9Status(FT9_CALL* FT9_OpenProg_t)(void);
typedef Ft9Status(FT9_CALL* FT9_CloseProg_t)(void);
typedef Ft9Status(FT9_CALL* FT9_GetChipID_t)(std::uint32_t* identity);
typedef Ft9Status(FT9_CALL* FT9_HWReset_t)(void);
typedef Ft9Status(FT9_CALL* FT9_LoadBinArray_t)(const std::uint8_t* image, std::uint32_t length,
                                                const char* bootFile, std::uint32_t reserved,
                                                std::uint16_t* crc);
typedef Ft9Status(FT9_CALL* FT9_GetFlashCRC_t)(std::uint16_t* crc);

// The eighteen that are only resolved (their arguments are of our own design).
typedef Ft9Status(FT9_CALL* FT9_EnableDebug_t)(std::uint8_t enable);
typedef Ft9Status(FT9_CALL* FT9_GetTube_t)(std::uint32_t* value);
typedef Ft9Status(FT9_CALL* FT9_SetTube_t)(std::uint32_t value);
typedef Ft9Status(FT9_CALL* FT9_WriteReg_t)(std::uint32_t reg, std::uint32_t value);
typedef Ft9Status(FT9_CALL* FT9_ReadRegs_t)(std::uint32_t* values, std::uint32_t count);
typedef Ft9Status(FT9_CALL* FT9_ReadPM_t)(std::uint32_t address, std::uint8_t* data, std::uint32_t length);
typedef Ft9Status(FT9_CALL* FT9_WritePM_t)(std::uint32_t address, const std::uint8_t* data,
                                           std::uint32_t length);
typedef Ft9Status(FT9_CALL* FT9_SetBrk_t)(std::uint32_t index, std::uint32_t address);
typedef Ft9Status(FT9_CALL* FT9_Execute_t)(std::uint32_t address);
typedef Ft9Status(FT9_CALL* FT9_Continue_t)(void);
typedef Ft9Status(FT9_CALL* FT9_LoadBinFile_t)(const char* path, const char* bootFile, std::uint32_t reserved,
                                               std::uint16_t* crc);
typedef Ft9Status(FT9_CALL* FT9_LoadHexFile_t)(const char* path, const char* bootFile, std::uint32_t reserved,
                                               std::uint16_t* crc);
typedef Ft9Status(FT9_CALL* FT9_WriteRAMBlock_t)(std::uint32_t address, const std::uint8_t* data,
                                                 std::uint32_t length);
typedef Ft9Status(FT9_CALL* FT9_ReadRAMBlock_t)(std::uint32_t address, std::uint8_t* data,
                                                std::uint32_t length);
typedef Ft9Status(FT9_CALL* FT9_IsBinBtlZoneFree_t)(const char* path, std::uint8_t* isFree);
typedef Ft9Status(FT9_CALL* FT9_IsHexBtlZoneFree_t)(const char* path, std::uint8_t* isFree);
typedef Ft9Status(FT9_CALL* FT9_ReadEFuse_t)(std::uint32_t index, std::uint8_t* value);
typedef Ft9Status(FT9_CALL* FT9_WriteEFuseBit_t)(std::uint32_t bit);

// The simulator's recognition symbol: a short description of the simulated target.
typedef const char*(FT9_CALL* FT9SIM_SimulatorName_t)(void);

} // extern "C"
