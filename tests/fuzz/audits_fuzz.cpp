// Feeds arbitrary bytes to the Audits.csv reader and to a clear request: a
// file taken as a record writes back in qova's own form and reads again to
// the same record; one that is not a record says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "settings/audit_file.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  const std::optional<qova::AuditRecord> record = qova::ReadAuditFile(bytes, &why);
  Check(record.has_value() == why.empty());
  if (record) {
    const std::string written = qova::AuditFile(*record);
    const std::optional<qova::AuditRecord> again = qova::ReadAuditFile(written);
    Check(again.has_value());
    Check(*again == *record);
    Check(qova::AuditFile(*again) == written);
    qova::AuditCounts sum;
    for (const auto& [date, counts] : record->days) sum += counts;
    Check(qova::Lifetime(*record) == sum);
  }
  if (const std::optional<qova::LocalTime> at = qova::ReadClearRequest(bytes))
    Check(qova::ReadClearRequest(qova::ClearRequestFile(*at)) == at);
  return 0;
}
