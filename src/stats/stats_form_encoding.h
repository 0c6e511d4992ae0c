// The form encoding of the statistics insert body. It differs from the request layer's form
// encoding (lower-case hex digits, more characters left as they are), and the service's
// signature check sees these exact bytes.
#pragma once

#include <string>
#include <string_view>

namespace kvr {

// Byte by byte: letters, digits and @ ! $ ' ( ) * - . _ stay; a blank becomes "+"; every other
// byte becomes "%" and two lower-case hex digits (so "+" is %2b, "/" %2f, "=" %3d).
std::string EncodeStatsFormValue(std::string_view bytes);

// The whole insert body: "data=" and the encoded Base64 payload.
std::string StatsInsertBody(std::string_view base64Payload);

}  // namespace kvr
