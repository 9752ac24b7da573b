// The record beside a partial installer, as a later run reads it: whatever
// the parser accepts is in the one spelling the writer gives it.
#include "download/partial_record.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    const std::optional<PartialRecord> record = parsePartialRecord(text);
    if (!record)
        return 0;
    check(record->bytes > 0 && record->url.password().isEmpty());
    check(!record->validator.contains('\n') && !record->validator.contains('\r'));
    check(formatPartialRecord(*record) == text);
    return 0;
}
