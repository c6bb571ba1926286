// Molvex: netmail tracker and router for FidoNet-technology networks.
// Encoding of the per-nodelist records of the index file.
#include "nodelist/index_file.h"

#include "core/coding.h"

namespace nodelist {

void NodelistInfo::EncodeTo(std::string* dst) const {
  PutFixedText(dst, NName.c_str(), kNameSize);
  PutFixed32(dst, static_cast<uint32_t>(NTime));
  PutFixed32(dst, static_cast<uint32_t>(Zone));
}

bool NodelistInfo::DecodeFrom(ByteReader* in) {
  if (in->Remaining() < kEncodedSize) return false;
  char name[kNameSize];
  uint32_t t = 0, z = 0;
  in->GetFixedText(name, kNameSize);
  in->GetFixed32(&t);
  in->GetFixed32(&z);
  NName = name;
  NTime = static_cast<int32_t>(t);
  Zone = static_cast<int32_t>(z);
  return true;
}

}  // namespace nodelist
