// Arbitrary bytes through every reading primitive of the streams and the text conversions:
// each read either succeeds within the buffer or raises the stream's error.
#include <cstdint>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_Stream.h"

namespace {

void ReadRecord(CLV_Stream& stream) {
  CLV_StStreamReadBlock frame(stream, LVTag("Test"));
  if (frame.Version() >= 1) stream.ReadString();
  if (frame.Version() >= 2) stream.ReadInt32();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t program = data[0];
  CLV_MemoryBlock block(data + 1, static_cast<uint32_t>(size - 1));
  CLV_MemoryStream stream(block);
  // Up to 64 operations chosen by the input itself, so that the fuzzer explores sequences.
  for (size_t step = 0; step < 64 && !stream.AtEnd(); ++step) {
    const uint8_t op = static_cast<uint8_t>((program + step * 7 + (step < size ? data[step] : 0)) % 12);
    try {
      uint32_t value = 0;
      CLV_MemoryBlock sized;
      switch (op) {
        case 0:
          stream.ReadByte();
          break;
        case 1:
          stream.ReadInt16();
          break;
        case 2:
          stream.ReadInt32();
          break;
        case 3:
          stream.ReadData(sized);
          break;
        case 4:
          stream.ReadString().Length16();
          break;
        case 5:
          stream.ReadSystemString();
          break;
        case 6:
          stream.ReadPascalString();
          break;
        case 7:
          stream.ReadColor();
          stream.ReadRect();
          break;
        case 8:
          stream.PeekInt32(value);
          break;
        case 9:
          stream.ScanForInt32(LVTag("Pdat"));
          break;
        case 10:
          ReadRecord(stream);
          break;
        case 11: {
          const uint32_t declared = stream.ReadInt32();
          CLV_MemoryBlockStreamCheck check(stream, declared);
          stream.ReadData(sized);
          check.Check();
          break;
        }
      }
    } catch (const CLV_Exception&) {
    }
  }
  // The same bytes as text in each encoding, then searched and changed.
  for (CLV_Encoding encoding : {kLVEncodingUTF8, kLVEncodingUTF16LE, kLVEncodingANSI}) {
    try {
      CLV_String text(block, encoding);
      CLV_String tag("[:");
      text.ExtractBetween(tag, CLV_String(":]"));
      text.ReplaceAll(CLV_String("a"), CLV_String("bb"));
      text.LowercaseInPlace();
      text.StripSymbolCharacters();
      CLV_MemoryBlock back;
      CLV_String::ConvertString(text.Bytes(), text.Length(), kLVEncodingUTF8, back, encoding);
    } catch (const CLV_Exception&) {
    }
  }
  return 0;
}
