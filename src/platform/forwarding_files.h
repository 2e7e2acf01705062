// Files that hand every call to other files, and a record file that hands every call to
// another one. A test's files that differ from working ones in a few members (a node killed
// between two writes, a check of the locks each write holds) derive from them and override
// only those.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace morvek {

class ForwardingRecordFile : public RecordFile {
 public:
  explicit ForwardingRecordFile(std::unique_ptr<RecordFile> inner) : inner_(std::move(inner)) {}

  std::size_t RecordSize() const override { return inner_->RecordSize(); }
  std::uint32_t Count() override { return inner_->Count(); }
  void Read(std::uint32_t n, std::span<std::uint8_t> out) override { inner_->Read(n, out); }
  std::uint32_t Write(std::uint32_t n, std::span<const std::uint8_t> record) override {
    return inner_->Write(n, record);
  }
  void Truncate() override { inner_->Truncate(); }
  void LockWhole() override { inner_->LockWhole(); }
  void Close() override { inner_->Close(); }

 protected:
  RecordFile& inner() { return *inner_; }

 private:
  std::unique_ptr<RecordFile> inner_;
};

class ForwardingFiles : public Files {
 public:
  explicit ForwardingFiles(Files& inner) : inner_(inner) {}

  std::string HostPath(std::string_view dos_path) override { return inner_.HostPath(dos_path); }
  std::string ResolvedPath(std::string_view dos_path) override {
    return inner_.ResolvedPath(dos_path);
  }
  bool Exists(std::string_view dos_path) override { return inner_.Exists(dos_path); }
  std::optional<std::string> ReadAll(std::string_view dos_path) override {
    return inner_.ReadAll(dos_path);
  }
  void WriteAll(std::string_view dos_path, std::string_view bytes) override {
    inner_.WriteAll(dos_path, bytes);
  }
  void Append(std::string_view dos_path, std::string_view bytes) override {
    inner_.Append(dos_path, bytes);
  }
  void Remove(std::string_view dos_path) override { inner_.Remove(dos_path); }
  bool TryCreate(std::string_view dos_path) override { return inner_.TryCreate(dos_path); }
  std::unique_ptr<RecordFile> OpenRecords(std::string_view dos_path, std::size_t record_size,
                                          Mode mode) override {
    return inner_.OpenRecords(dos_path, record_size, mode);
  }
  std::unique_ptr<ByteLock> TryLockBytes(std::string_view dos_path, std::uint64_t key,
                                         std::uint64_t length) override {
    return inner_.TryLockBytes(dos_path, key, length);
  }
  bool ByteLocked(std::string_view dos_path, std::uint64_t key) override {
    return inner_.ByteLocked(dos_path, key);
  }

 protected:
  Files& inner() { return inner_; }

 private:
  Files& inner_;
};

}  // namespace morvek
