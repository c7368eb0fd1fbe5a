// The DES block cipher (FIPS 46) in electronic-codebook use: every 8-byte block is enciphered by
// itself with one 8-byte key, without chaining and without fill bytes of its own. The settings
// store keeps its enciphered values in this form. Keys and blocks also travel in "nibble form":
// 16 bytes of 4-bit values, the high half of byte 0 first.
//
// Stateless: every call keeps its working state on its own stack, so any number of threads may
// encipher at once.
#pragma once
#include <cstdint>

// Enciphers (len + 7) / 8 whole blocks from src to dst (nothing for len <= 0). src and dst may
// be the same buffer; both must hold the whole blocks.
void DesEncipher(const uint8_t* src, uint8_t* dst, const uint8_t keyNibbles[16], int32_t len);
void DesDecipher(const uint8_t* src, uint8_t* dst, const uint8_t keyNibbles[16], int32_t len);

// Byte i gives nibbles 2i (its high 4 bits) and 2i+1 (its low 4 bits), and back.
void DesToNibbles(const uint8_t bytes[8], uint8_t nibbles[16]);
void DesFromNibbles(const uint8_t nibbles[16], uint8_t bytes[8]);

// One DES operation on blocks and keys in nibble form.
void DesBlockEncipher(uint8_t out[16], const uint8_t block[16], const uint8_t key[16]);
void DesBlockDecipher(uint8_t out[16], const uint8_t block[16], const uint8_t key[16]);
