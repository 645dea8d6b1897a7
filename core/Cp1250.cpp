#include "Cp1250.h"

namespace mirovant {

char32_t cp1250ToUnicode(unsigned char byte) { return byte; }
std::optional<unsigned char> unicodeToCp1250(char32_t ch) {
    if (ch < 0x80) return static_cast<unsigned char>(ch);
    return std::nullopt;
}
std::string cp1250ToUtf8(std::string_view bytes) { return std::string(bytes); }
Cp1250Result utf8ToCp1250(std::string_view utf8) { return {std::string(utf8), true, 0, 0}; }
std::string toCrLf(std::string_view text) { return std::string(text); }
std::string crLfToLf(std::string_view text) { return std::string(text); }

} // namespace mirovant
