/*
 * Checking the stream after every write turns a failed write, such as a full disk, into EZLBError
 * instead of a silently short output.
 */
#include "package/zlb_stream.h"

#include "package/zlb_format.h"

namespace kvr {

void ZlbOstreamSink::write(const uint8_t* data, size_t size) {
  out_.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  if (!out_) throw EZLBError("Unable to write the extracted data");
}

}  // namespace kvr
