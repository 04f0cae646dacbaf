// Common Persian misspellings and their fixes: words spelt by sound with the
// wrong one of two letters alike (گذار/گزار, ع for the hamza seat), tanween
// written as ن, and forms a writer's fingers double. Collected for this
// program from everyday writing; each entry is a misspelling no dictionary
// word shares. Keys are lookup keys (letters folded, marks dropped).
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "fa/fa.hpp"

namespace halvex::fa {

namespace {

struct Entry {
  std::string_view typo;
  std::string_view fix;
};

constexpr Entry kTypos[] = {
    // گزاردن (to perform, to render) against گذاشتن (to put).
    {"سپاسگذار", "سپاسگزار"},
    {"سپاسگذارم", "سپاسگزارم"},
    {"سپاسگذاریم", "سپاسگزاریم"},
    {"سپاسگذاری", "سپاسگزاری"},
    {"شکرگذار", "شکرگزار"},
    {"شکرگذارم", "شکرگزارم"},
    {"خدمتگذار", "خدمتگزار"},
    {"نمازگذار", "نمازگزار"},
    {"برگذار", "برگزار"},
    {"برگذاری", "برگزاری"},
    {"گذارش", "گزارش"},
    {"گذارشگر", "گزارشگر"},
    {"گذارشها", "گزارش‌ها"},
    {"گذینه", "گزینه"},
    {"قانونگزار", "قانونگذار"},
    {"بنیانگزار", "بنیانگذار"},
    {"سرمایهگزاری", "سرمایه‌گذاری"},
    {"تاثیرگزار", "تأثیرگذار"},
    // خاستن (to rise) against خواستن (to want).
    {"برخواست", "برخاست"},
    {"برخواستم", "برخاستم"},
    {"برخواستن", "برخاستن"},
    {"خواستگاه", "خاستگاه"},
    // The hamza seat written as ein.
    {"مطمعن", "مطمئن"},
    {"مطمعنم", "مطمئنم"},
    {"مطمعنی", "مطمئنی"},
    {"مسعله", "مسئله"},
    {"مسعول", "مسئول"},
    {"مسعولیت", "مسئولیت"},
    {"رعیس", "رئیس"},
    {"سوعال", "سؤال"},
    {"سوعالی", "سؤالی"},
    {"اطلائات", "اطلاعات"},
    // Tanween spelt as it sounds.
    {"اصلن", "اصلاً"},
    {"حتمن", "حتماً"},
    {"واقعن", "واقعاً"},
    {"کاملن", "کاملاً"},
    {"دقیقن", "دقیقاً"},
    {"فعلن", "فعلاً"},
    {"لطفن", "لطفاً"},
    {"مثلن", "مثلاً"},
    {"تقریبن", "تقریباً"},
    {"ظاهرن", "ظاهراً"},
    {"اتفاقن", "اتفاقاً"},
    {"معمولن", "معمولاً"},
    {"قبلن", "قبلاً"},
    {"بعدن", "بعداً"},
    {"اخیرن", "اخیراً"},
    {"شخصن", "شخصاً"},
    {"نسبتن", "نسبتاً"},
    {"دومن", "دوماً"},
    // Letters alike by sound in everyday words.
    {"ذکام", "زکام"},
    {"ظریب", "ضریب"},
    {"غضا", "غذا"},
    {"قذا", "غذا"},
    {"انتزار", "انتظار"},
    {"تعمیرگاح", "تعمیرگاه"},
    {"خاهش", "خواهش"},
    {"خاهر", "خواهر"},
    {"خاهرم", "خواهرم"},
    {"خاهشا", "خواهشاً"},
    {"خیلیی", "خیلی"},
};

}  // namespace

const std::string* TypoFix(std::string_view key) {
  static const auto kMap = [] {
    std::array<std::pair<std::string, std::string>, std::size(kTypos)> m;
    for (std::size_t i = 0; i < std::size(kTypos); ++i) m[i] = {std::string(kTypos[i].typo), std::string(kTypos[i].fix)};
    std::sort(m.begin(), m.end());
    return m;
  }();
  const auto it = std::lower_bound(kMap.begin(), kMap.end(), key,
                                   [](const auto& e, std::string_view k) { return e.first < k; });
  if (it == kMap.end() || it->first != key) return nullptr;
  return &it->second;
}

}  // namespace halvex::fa
