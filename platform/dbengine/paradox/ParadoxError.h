#pragma once
// The error the format layer raises: an engine error code (the codes the system and its
// administrators know) with an English message. The driver turns it into the engine's
// own error type.

#include <QString>
#include <stdexcept>

namespace hv::paradox {

namespace ErrorCode {
constexpr int ReadFailure = 0x2101;       // 8449
constexpr int WriteFailure = 0x2102;      // 8450
constexpr int CorruptHeader = 0x2301;     // 8961
constexpr int CorruptFile = 0x2302;       // 8962
constexpr int CorruptMemo = 0x2303;       // 8963
constexpr int KeyViolation = 0x2601;      // 9729
constexpr int ValueOutOfRange = 0x2603;   // 9731
constexpr int NoSuchTable = 0x2728;       // 10024
constexpr int CorruptOtherFile = 0x2736;  // 10038
constexpr int RecordLocked = 0x2801;      // 10241
constexpr int TableBusy = 0x2803;         // 10243: opened exclusively elsewhere
constexpr int TableLocked = 0x2805;       // 10245: exclusive open refused, open elsewhere
constexpr int InvalidPassword = 0x2A01;   // 10753
constexpr int NetFileConflict = 0x2C06;   // 11270
constexpr int IndexOutOfDate = 0x2F02;    // 12034
constexpr int NotSupported = 0x3001;      // 12289
} // namespace ErrorCode

class ParadoxError : public std::runtime_error
{
public:
    ParadoxError(int code, const QString &message)
        : std::runtime_error(message.toStdString()), m_code(code), m_message(message) {}
    int code() const { return m_code; }
    QString message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

} // namespace hv::paradox
