/*
 * Converts event parameters between D-Bus variants and PlistValue trees. Inbound,
 * ParamsFromMessage checks the signature and DictionaryFromArgument starts the walk at depth 0;
 * ValueFromVariant takes values Qt has already decoded and passes those still marshalled to
 * ValueFromArgument, and the two call each other down the tree. Outbound, ParamsToArgument checks
 * the keys and VariantFromValue builds the variant. Results are built in locals and reach the
 * caller's out only on success, so a refused message leaves it as it was. D-Bus error names are
 * mapped to event results separately.
 */
#include "platform/events/EventWire.h"

#include <limits>

#include <QDBusArgument>
#include <QDBusVariant>
#include <QStringList>

#include "platform/events/AppEvent.h"

namespace qv::platform {
namespace {

// Returns false so that a caller can give the reason and leave in one statement.
bool Fail(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

bool TextFrom(const QString& s, std::string& out, std::string* why)
{
    QByteArray utf8 = s.toUtf8();
    // The bound is on UTF-8 bytes, not on QString's 16-bit units: 600,000 times "é" makes
    // 1,200,000 bytes, over the 1,048,576 allowed, and is refused.
    if (size_t(utf8.size()) > kEventMaxText)
        return Fail(why, "text too long");
    out.assign(utf8.constData(), size_t(utf8.size()));
    return true;
}

bool ValueFromVariant(const QVariant& v, PlistValue& out, int depth, std::string* why);

// Reads the one element at arg's cursor and moves past it. Containers and variants each cost a
// level, so a nested a{sv} costs two: the outermost is at depth 0, its values are variants at 1,
// and what they hold is at 2. Dictionaries at 0, 2, 4 and 6 can thus hold values, while one at 8
// passes only when empty, as its entries would be at 9.
bool ValueFromArgument(const QDBusArgument& arg, PlistValue& out, int depth, std::string* why)
{
    if (depth > kEventMaxDepth)
        return Fail(why, "nested too deeply");
    switch (arg.currentType()) {
    case QDBusArgument::BasicType:
        return ValueFromVariant(arg.asVariant(), out, depth, why);
    case QDBusArgument::VariantType: {
        QDBusVariant inner;
        arg >> inner;
        return ValueFromVariant(inner.variant(), out, depth + 1, why);
    }
    case QDBusArgument::ArrayType: {
        // Bytes are taken in one read; as a general array each would become an integer item, and
        // the entry limit would apply instead of the far larger data limit.
        if (arg.currentSignature() == QLatin1String("ay")) {
            QByteArray bytes;
            arg >> bytes;
            if (size_t(bytes.size()) > kEventMaxData)
                return Fail(why, "byte array too long");
            out = PlistData(bytes.begin(), bytes.end());
            return true;
        }
        // Every begin is ended, also on failure: the demarshaller frees its levels only then.
        PlistArray items;
        bool ok = true;
        arg.beginArray();
        while (ok && !arg.atEnd()) {
            PlistValue item;
            // Exactly 65,536 items pass; the next one fails here. The placeholder pushed after a
            // failure goes away with items.
            ok = items.size() < kEventMaxEntries ? ValueFromArgument(arg, item, depth + 1, why)
                                                 : Fail(why, "array too long");
            items.push_back(std::move(item));
        }
        arg.endArray();
        if (ok)
            out = std::move(items);
        return ok;
    }
    case QDBusArgument::MapType: {
        // Only the key type is fixed here, so a{si} is read as well as a{sv}. The test comes
        // before beginMap, so this return leaves no level open.
        if (!arg.currentSignature().startsWith(QLatin1String("a{s")))
            return Fail(why, "dictionary keys must be strings");
        PlistDictionary dict;
        bool ok = true;
        arg.beginMap();
        while (ok && !arg.atEnd()) {
            // Checked before beginMapEntry, so that the break leaves no entry to end, only the map
            // itself.
            if (dict.size() >= kEventMaxEntries) {
                ok = Fail(why, "dictionary too long");
                break;
            }
            arg.beginMapEntry();
            QString key;
            arg >> key;
            std::string k;
            PlistValue value;
            ok = TextFrom(key, k, why) && ValueFromArgument(arg, value, depth + 1, why);
            arg.endMapEntry();
            // A repeated key keeps its last value. After a failure k may still be empty, but the
            // whole dict is then dropped.
            dict[k] = std::move(value);
        }
        arg.endMap();
        if (ok)
            out = std::move(dict);
        return ok;
    }
    default:
        return Fail(why, "unsupported type " + arg.currentSignature().toStdString());
    }
}

bool ValueFromVariant(const QVariant& v, PlistValue& out, int depth, std::string* why)
{
    if (depth > kEventMaxDepth)
        return Fail(why, "nested too deeply");
    int type = v.metaType().id();
    // A container Qt left marshalled arrives wrapped in a QDBusArgument. The wrapper is no level
    // of the data, so depth stays the same.
    if (type == qMetaTypeId<QDBusArgument>())
        return ValueFromArgument(qvariant_cast<QDBusArgument>(v), out, depth, why);
    // A variant inside a variant does count as a level; otherwise a long chain of them could
    // recurse without limit.
    if (type == qMetaTypeId<QDBusVariant>())
        return ValueFromVariant(qvariant_cast<QDBusVariant>(v).variant(), out, depth + 1, why);
    switch (type) {
    case QMetaType::Bool:
        out = v.toBool();
        return true;
    // Each of these types fits in int64_t, so no range check is needed; only the unsigned 64-bit
    // case below can overflow.
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        out = int64_t(v.toLongLong());
        return true;
    case QMetaType::ULongLong:
        // 9223372036854775807 passes; one more would turn negative in the cast, so it is refused.
        if (v.toULongLong() > uint64_t(std::numeric_limits<int64_t>::max()))
            return Fail(why, "integer out of range");
        out = int64_t(v.toULongLong());
        return true;
    case QMetaType::Double:
        out = v.toDouble();
        return true;
    case QMetaType::QString: {
        std::string s;
        if (!TextFrom(v.toString(), s, why))
            return false;
        out = std::move(s);
        return true;
    }
    case QMetaType::QByteArray: {
        QByteArray bytes = v.toByteArray();
        if (size_t(bytes.size()) > kEventMaxData)
            return Fail(why, "byte array too long");
        out = PlistData(bytes.begin(), bytes.end());
        return true;
    }
    // Qt decodes an array of strings itself, so the limits that ValueFromArgument applies to
    // arrays are applied again here.
    case QMetaType::QStringList: {
        QStringList list = v.toStringList();
        if (size_t(list.size()) > kEventMaxEntries)
            return Fail(why, "array too long");
        PlistArray items;
        for (const QString& s : list) {
            std::string t;
            if (!TextFrom(s, t, why))
                return false;
            items.emplace_back(std::move(t));
        }
        out = std::move(items);
        return true;
    }
    default:
        return Fail(why, std::string("unsupported type ") + v.metaType().name());
    }
}

// Works from the leaves up: one value without a wire form, at any level, fails the whole tree, and
// out is not touched.
bool VariantFromValue(const PlistValue& value, QVariant& out)
{
    switch (value.type()) {
    case PlistValue::Type::Dictionary: {
        QVariantMap map;
        for (const auto& [k, v] : *value.dictionary()) {
            QVariant item;
            if (!VariantFromValue(v, item))
                return false;
            map.insert(QString::fromStdString(k), item);
        }
        out = map;
        return true;
    }
    case PlistValue::Type::Array: {
        QVariantList list;
        for (const auto& v : *value.array()) {
            QVariant item;
            if (!VariantFromValue(v, item))
                return false;
            list.append(item);
        }
        out = list;
        return true;
    }
    case PlistValue::Type::String:
        out = QString::fromStdString(*value.string());
        return true;
    case PlistValue::Type::Integer: {
        // Fits in 32 bits: sent as int32, the form the keywords' numbers have.
        int64_t n = *value.integer();
        // 2147483647 goes out as int32 and 2147483648 as int64; ValueFromVariant reads both back
        // as the same integer type.
        if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
            out = int(n);
        else
            out = qlonglong(n);
        return true;
    }
    case PlistValue::Type::Real:
        out = *value.real();
        return true;
    case PlistValue::Type::Boolean:
        out = *value.boolean();
        return true;
    case PlistValue::Type::Data: {
        const PlistData& d = *value.data();
        // This constructor copies the bytes, so the variant does not depend on value staying
        // alive.
        out = QByteArray(reinterpret_cast<const char*>(d.data()), qsizetype(d.size()));
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool DictionaryFromArgument(const QVariant& argument, PlistDictionary& out, std::string* why)
{
    PlistValue value;
    if (!ValueFromVariant(argument, value, 0, why))
        return false;
    // A lone number or text converts without error, so the kind of the result has to be checked as
    // well.
    if (!value.isDictionary())
        return Fail(why, "argument is no dictionary");
    out = std::move(*value.dictionary());
    return true;
}

bool ParamsFromMessage(const QDBusMessage& message, PlistDictionary& out, std::string* why)
{
    if (message.signature() != QLatin1String("a{sv}") || message.arguments().size() != 1)
        return Fail(why, "expected one a{sv} argument, got '" + message.signature().toStdString() + "'");
    PlistDictionary params;
    if (!DictionaryFromArgument(message.arguments().front(), params, why))
        return false;
    // Only the top level must use keywords; nested dictionaries may have other keys, such as
    // "linkID" in the device messages. Testing params before the move keeps out unchanged when a
    // key is refused.
    for (const auto& [k, v] : params)
        if (!IsEventKeyword(k))
            return Fail(why, "'" + k + "' is no four-character keyword");
    out = std::move(params);
    return true;
}

bool ParamsToArgument(const PlistDictionary& params, QVariant& out)
{
    // The same top-level rule as on arrival, so that this side does not send what
    // ParamsFromMessage would refuse.
    for (const auto& [k, v] : params)
        if (!IsEventKeyword(k))
            return false;
    return VariantFromValue(PlistValue(params), out);
}

int EventResultForError(const QString& errorName)
{
    static const struct {
        const char* name;
        int result;
    } kErrors[] = {
        {"org.freedesktop.DBus.Error.ServiceUnknown", kEventNoReceiver},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", kEventNoReceiver},
        {"org.freedesktop.DBus.Error.NoReply", kEventTimedOut},
        {"org.freedesktop.DBus.Error.Timeout", kEventTimedOut},
        {"org.freedesktop.DBus.Error.TimedOut", kEventTimedOut},
        {"org.freedesktop.DBus.Error.UnknownMethod", kEventNotHandled},
        {"org.freedesktop.DBus.Error.UnknownInterface", kEventNotHandled},
        {"org.freedesktop.DBus.Error.UnknownObject", kEventNotHandled},
        {"org.freedesktop.DBus.Error.AccessDenied", kEventRefused},
        {"org.freedesktop.DBus.Error.InvalidArgs", kEventParamErr},
        {"org.freedesktop.DBus.Error.Disconnected", kEventNoBus},
    };
    for (const auto& e : kErrors)
        if (errorName == QLatin1String(e.name))
            return e.result;
    // Names match exactly or not at all; an error a service defines for itself ends up here as not
    // handled.
    return kEventNotHandled;
}

} // namespace qv::platform
