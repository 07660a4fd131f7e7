#pragma once
// The serializable record base of every sync settings record: each record writes itself as a
// guarded block (magic, version, fields, magic) and reads the fields its stored version holds.

#include <cstdint>

class CLV_Stream;

class CLV_PreferencesBase {
 public:
  CLV_PreferencesBase(uint32_t version, uint32_t magic) : magic_(magic), version_(version) {}
  virtual ~CLV_PreferencesBase() = default;

  // Writes the whole guarded block.
  virtual void WriteToStream(CLV_Stream& stream) const = 0;
  // Reads the whole guarded block: code 7 when the leading magic is not this record's; the
  // trailing magic is consumed and never rejects the record.
  virtual void ReadFromStream(CLV_Stream& stream) = 0;

  uint32_t Magic() const { return magic_; }
  // The version this record writes.
  uint32_t Version() const { return version_; }
  // The version found by the last read; 0 until then.
  uint32_t ReadVersion() const { return readVersion_; }

 protected:
  CLV_PreferencesBase(const CLV_PreferencesBase&) = default;
  CLV_PreferencesBase& operator=(const CLV_PreferencesBase&) = default;

  uint32_t magic_;
  uint32_t version_;
  uint32_t readVersion_ = 0;
};
