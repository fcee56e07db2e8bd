// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/encoding/GpuCapabilities.h"

#include <QRegularExpression>

namespace pel {

namespace {

// Answers whether this machine can encode a codec and with which encoder, from tables of FFmpeg
// encoder names, rules on the graphics card's name and the results of a scan. The tables list what
// a scan may find, and the card rules judge a model family without running anything.
// GpuCapabilities holds one scan's result: supportFor turns it into a verdict, which
// bestVerifiedCodec builds on, while pickEncoder and softwareEncoderFor name a concrete encoder.
// toJson and fromJson carry the value to and from its stored text, where wrongly shaped lists
// reject the whole report. Nothing here starts a process or changes a scan after it is built.
HwCodecEntry entry(const char* name, const char* codec, GpuVendor vendor, const char* label)
{
    return {QString::fromLatin1(name), QString::fromLatin1(codec), vendor, QString::fromLatin1(label)};
}

// Compares whole strings and case-sensitively, so callers lower the text first.
bool isOneOf(const QString& text, std::initializer_list<const char*> options)
{
    for (const char* o : options)
        if (text == QLatin1String(o))
            return true;
    return false;
}

// A part may stand anywhere, even inside a longer word; names that need word borders go through
// CardPatterns instead.
bool mentionsAny(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* p : parts)
        if (text.contains(QLatin1String(p)))
            return true;
    return false;
}

// The card rules, compiled once; a const expression may be matched from any thread.
struct CardPatterns {
    // These patterns are written in lower case without a case option, so they must be matched
    // against a lowered card name.
    QRegularExpression rtx{QStringLiteral("\\brtx\\b")};
    QRegularExpression gtx{QStringLiteral("\\bgtx\\b")};
    // Takes 40xx and 50xx numbers with or without a space: "rtx 4070" and "rtx5090" match, "rtx
    // 3060" does not.
    QRegularExpression rtx4050{QStringLiteral("rtx\\s*[45]0\\d\\d")};
    QRegularExpression rtx2030{QStringLiteral("rtx\\s*[23]0\\d\\d")};
    QRegularExpression gtx16{QStringLiteral("gtx\\s*16\\d\\d")};
    QRegularExpression gtx10{QStringLiteral("gtx\\s*10\\d\\d")};
    QRegularExpression titan{QStringLiteral("\\btitan\\b")};
    QRegularExpression rx{QStringLiteral("\\brx\\b")};
    // Needs a 7 and three more digits, so "rx 7800" matches while "rx 580" and "rx 6800" do not.
    QRegularExpression rx7{QStringLiteral("rx\\s*7\\d{3}")};
    QRegularExpression rx9{QStringLiteral("rx\\s*9\\d{3}")};
};

const CardPatterns& cardPatterns()
{
    // Built on the first call; C++ makes the initialisation of a local static thread-safe, and the
    // returned reference stays valid until the program ends.
    static const CardPatterns patterns;
    return patterns;
}

bool matches(const QString& text, const QRegularExpression& re)
{
    // Searches anywhere in the text, since the patterns carry no start or end anchors.
    return re.match(text).hasMatch();
}

bool isH264Name(const QString& c)
{
    return isOneOf(c, {"h264", "avc"});
}
bool isHevcName(const QString& c)
{
    return isOneOf(c, {"hevc", "h265"});
}

}  // namespace

const QList<HwCodecEntry>& knownHardwareEncoders()
{
    // The VAAPI rows carry the intel vendor, so primaryVendorFor and pickEncoder rank them
    // together with QSV and ahead of AMF.
    static const QList<HwCodecEntry> table{
        entry("h264_nvenc", "h264", GpuVendor::nvidia, "NVIDIA NVENC H.264"),
        entry("hevc_nvenc", "hevc", GpuVendor::nvidia, "NVIDIA NVENC H.265"),
        entry("av1_nvenc", "av1", GpuVendor::nvidia, "NVIDIA NVENC AV1"),
        entry("h264_qsv", "h264", GpuVendor::intel, "Intel QSV H.264"),
        entry("hevc_qsv", "hevc", GpuVendor::intel, "Intel QSV H.265"),
        entry("av1_qsv", "av1", GpuVendor::intel, "Intel QSV AV1"),
        entry("h264_amf", "h264", GpuVendor::amd, "AMD AMF H.264"),
        entry("hevc_amf", "hevc", GpuVendor::amd, "AMD AMF H.265"),
        entry("av1_amf", "av1", GpuVendor::amd, "AMD AMF AV1"),
        entry("h264_vaapi", "h264", GpuVendor::intel, "VAAPI H.264"),
        entry("hevc_vaapi", "hevc", GpuVendor::intel, "VAAPI H.265"),
        entry("av1_vaapi", "av1", GpuVendor::intel, "VAAPI AV1"),
    };
    return table;
}

const QList<HwCodecEntry>& knownHardwareDecoders()
{
    // The QSV names are the same as in the encoder table, so a name alone does not tell the
    // direction; each FFmpeg listing has to be parsed with its own table.
    static const QList<HwCodecEntry> table{
        entry("h264_cuvid", "h264", GpuVendor::nvidia, "NVIDIA CUVID H.264"),
        entry("hevc_cuvid", "hevc", GpuVendor::nvidia, "NVIDIA CUVID H.265"),
        entry("av1_cuvid", "av1", GpuVendor::nvidia, "NVIDIA CUVID AV1"),
        entry("h264_qsv", "h264", GpuVendor::intel, "Intel QSV H.264"),
        entry("hevc_qsv", "hevc", GpuVendor::intel, "Intel QSV H.265"),
        entry("av1_qsv", "av1", GpuVendor::intel, "Intel QSV AV1"),
    };
    return table;
}

const QStringList& knownSoftwareEncoders()
{
    static const QStringList names{QStringLiteral("libx264"),     QStringLiteral("libx265"),
                                   QStringLiteral("libopenh264"), QStringLiteral("libkvazaar"),
                                   QStringLiteral("libsvtav1"),   QStringLiteral("libaom-av1"),
                                   QStringLiteral("libvpx-vp9")};
    return names;
}

QStringList softwareEncoderCandidates(const QString& codec)
{
    // Lowering here lets callers pass any case, and both spellings of H.264 and HEVC lead to the
    // same list. The order matters, because softwareEncoderFor returns the first candidate that
    // the scan found.
    const QString c = codec.toLower();
    if (isH264Name(c))
        return {QStringLiteral("libx264"), QStringLiteral("libopenh264")};
    if (isHevcName(c))
        return {QStringLiteral("libx265"), QStringLiteral("libkvazaar")};
    if (c == QLatin1String("av1"))
        return {QStringLiteral("libsvtav1"), QStringLiteral("libaom-av1")};
    if (c == QLatin1String("vp9"))
        return {QStringLiteral("libvpx-vp9")};
    return {};
}

// Names an encoder without asking whether FFmpeg lists it; softwareEncoderFor is the variant that
// checks the scan.
QString fallbackEncoderFor(const QString& codec)
{
    if (codec == QLatin1String("hevc"))
        return QStringLiteral("libx265");
    if (codec == QLatin1String("av1"))
        return QStringLiteral("libsvtav1");
    if (codec == QLatin1String("vp9"))
        return QStringLiteral("libvpx-vp9");
    return QStringLiteral("libx264");
}

bool isHardwareEncoder(const QString& encoder)
{
    // Judged by the name's parts, so an encoder outside the table such as "mjpeg_qsv" counts too;
    // isKnownHardwareEncoder wants an exact table name.
    return mentionsAny(encoder, {"nvenc", "qsv", "amf", "vaapi"});
}

bool isKnownHardwareEncoder(const QString& encoder)
{
    for (const HwCodecEntry& e : knownHardwareEncoders())
        if (e.name == encoder)
            return true;
    return false;
}

bool isH264Encoder(const QString& encoder)
{
    return encoder == QLatin1String("libx264") || encoder == QLatin1String("libopenh264") ||
           encoder.toLower().startsWith(QLatin1String("h264_"));
}

bool encoderKeepsHdr(const QString& encoder)
{
    // Works by exclusion: the H.264 encoders and libkvazaar are ruled out, and every other name,
    // such as "hevc_nvenc" or "libsvtav1", counts as keeping HDR.
    return !(encoder == QLatin1String("libkvazaar") || encoder == QLatin1String("libopenh264") ||
             encoder == QLatin1String("libx264") || encoder.startsWith(QLatin1String("h264_")));
}

bool gpuModelSupportsCodec(const std::optional<QString>& gpuName, const QString& codecName)
{
    if (!gpuName || gpuName->isEmpty())
        return false;
    const QString n = gpuName->toLower();
    const QString c = codecName.toLower();
    const CardPatterns& p = cardPatterns();
    // The first vendor whose words fit decides, because each branch returns for every codec. For
    // "NVIDIA GeForce RTX 3060" AV1 fails as 3060 is no 40xx or 50xx number, while HEVC passes
    // through rtx2030.
    if (mentionsAny(n, {"nvidia", "geforce"}) || matches(n, p.rtx) || matches(n, p.gtx)) {
        if (c == QLatin1String("av1"))
            return matches(n, p.rtx4050);
        if (isHevcName(c))
            return matches(n, p.rtx4050) || matches(n, p.rtx2030) || matches(n, p.gtx16) || matches(n, p.gtx10) ||
                   matches(n, p.titan);
        return isH264Name(c);
    }
    if (mentionsAny(n, {"intel", "arc", "iris", "uhd"})) {
        // AV1 needs a narrower name than the other codecs here: "Intel UHD Graphics" passes for
        // HEVC and H.264 but not for AV1.
        if (c == QLatin1String("av1"))
            return mentionsAny(n, {"arc", "core ultra"});
        return isHevcName(c) || isH264Name(c);
    }
    if (mentionsAny(n, {"amd", "radeon"}) || matches(n, p.rx)) {
        if (c == QLatin1String("av1"))
            return matches(n, p.rx7) || matches(n, p.rx9);
        return isHevcName(c) || isH264Name(c);
    }
    return false;
}

GpuCapabilities GpuCapabilities::empty()
{
    GpuCapabilities caps;
    // The time is set even without findings, so two empty values made at different moments compare
    // unequal.
    caps.scannedAt = QDateTime::currentDateTime();
    return caps;
}

HwCodecSupport GpuCapabilities::supportFor(const QString& codec) const
{
    const QString c = codec.toLower();
    // AV1 and HEVC have stored flags, but H.264 has none, so its state is worked out from the
    // listed encoders that passed verification.
    bool verifiedH264 = false;
    for (const HwCodecEntry& e : encoders)
        if (e.codec == QLatin1String("h264") && verified.contains(e.name))
            verifiedH264 = true;
    if ((c == QLatin1String("av1") && av1Enc) || (isHevcName(c) && hevcEnc) || (isH264Name(c) && verifiedH264))
        return HwCodecSupport::verifiedHw;
    // Reached when no encoder was verified: the card's name says the hardware could do it, which
    // ranks above a software encoder that is present.
    if (gpuModelSupportsCodec(gpuName, c))
        return HwCodecSupport::driverUpdateMayEnable;
    // From here on, unavailable can come out for H.264 and HEVC alone, and just when no software
    // encoder of theirs was found.
    if (!isH264Name(c) && !isHevcName(c))
        return HwCodecSupport::cpuOnly;
    return hasSoftwareEncoder(c) ? HwCodecSupport::cpuOnly : HwCodecSupport::unavailable;
}

bool GpuCapabilities::hasSoftwareEncoder(const QString& codec) const
{
    // The flag is kept apart from the list, so a stored report with svtAv1 set but no matching
    // list entry still counts.
    if (codec.toLower() == QLatin1String("av1") && svtAv1)
        return true;
    for (const QString& name : softwareEncoderCandidates(codec))
        if (softwareEncoders.contains(name))
            return true;
    return false;
}

QString GpuCapabilities::bestVerifiedCodec(const QString& codec) const
{
    const QString c = codec.toLower();
    if (supportFor(c) == HwCodecSupport::verifiedHw)
        return codec;
    // Tried in this order when the wanted codec is not verified. With "h264" wanted and both AV1
    // and HEVC verified the answer is "av1"; with nothing verified the request comes back
    // unchanged.
    for (const char* other : {"av1", "hevc", "h264"}) {
        const QString o = QString::fromLatin1(other);
        if (o != c && supportFor(o) == HwCodecSupport::verifiedHw)
            return o;
    }
    return codec;
}

std::optional<HwCodecEntry> GpuCapabilities::pickEncoder(const QString& codec) const
{
    QList<HwCodecEntry> candidates;
    for (const HwCodecEntry& e : encoders)
        if (e.codec == codec)
            candidates.append(e);
    if (candidates.isEmpty())
        return std::nullopt;
    // One verified encoder is enough to shut out all unverified ones. The full list is used when
    // none passed, so a listed codec still gets an encoder.
    QList<HwCodecEntry> considered;
    for (const HwCodecEntry& e : candidates)
        if (verified.contains(e.name))
            considered.append(e);
    if (considered.isEmpty())
        considered = candidates;
    // Vendor rank goes before list order: with h264_amf listed ahead of h264_nvenc, h264_nvenc is
    // returned. Within one vendor the list order decides.
    for (GpuVendor vendor : {GpuVendor::nvidia, GpuVendor::intel, GpuVendor::amd})
        for (const HwCodecEntry& e : considered)
            if (e.vendor == vendor)
                return e;
    // Reached when no entry has a ranked vendor, as after reading a report whose vendor names are
    // unknown; the list is not empty at this point.
    return considered.first();
}

std::optional<QString> GpuCapabilities::softwareEncoderFor(const QString& codec) const
{
    for (const QString& name : softwareEncoderCandidates(codec))
        if (softwareEncoders.contains(name))
            return name;
    if (codec.toLower() == QLatin1String("av1") && svtAv1)
        return QStringLiteral("libsvtav1");
    return std::nullopt;
}

bool GpuCapabilities::canEncode(const QString& codec) const
{
    const QString c = codec.toLower();
    // Being listed is enough here, verified or not, so this answer is wider than the verifiedHw
    // verdict of supportFor.
    auto listed = [this](const QString& name) {
        for (const HwCodecEntry& e : encoders)
            if (e.codec == name)
                return true;
        return false;
    };
    if (c == QLatin1String("av1"))
        return av1Enc || svtAv1 || hasSoftwareEncoder(c);
    if (isHevcName(c))
        return hevcEnc || listed(QStringLiteral("hevc")) || hasSoftwareEncoder(QStringLiteral("hevc"));
    if (isH264Name(c))
        return listed(QStringLiteral("h264")) || hasSoftwareEncoder(QStringLiteral("h264"));
    if (c == QLatin1String("vp9"))
        return true;
    if (listed(c))
        return true;
    // For any other codec the answer depends on libx264, which is also what fallbackEncoderFor
    // returns for codecs it does not know.
    return verified.contains(QStringLiteral("libx264")) || softwareEncoders.contains(QStringLiteral("libx264"));
}

QString scannedAtText(const QDateTime& time)
{
    // The text has no zone, so fromJson reads it back as local time.
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

Json hwCodecEntryJson(const HwCodecEntry& e)
{
    Json j = Json::object();
    j["name"] = e.name;
    j["codec"] = e.codec;
    j["vendor"] = enumName(e.vendor);
    j["displayName"] = e.displayName;
    return j;
}

namespace {

Json nameList(const QStringList& names)
{
    Json list = Json::array();
    for (const QString& n : names)
        list.push_back(toJsonString(n));
    return list;
}

// The text form of any JSON value: a string as it is, anything else dumped.
QString textOf(const Json& value)
{
    if (value.is_string())
        return fromJsonString(value.get<std::string>());
    return fromJsonString(value.dump());
}

GpuVendor vendorOf(const Json& value)
{
    // Text that names no vendor becomes none, but a value that is not text throws, and fromJson
    // then drops the whole report.
    if (!value.is_string())
        throw std::runtime_error("vendor is not text");
    return enumFromName<GpuVendor>(fromJsonString(value.get<std::string>())).value_or(GpuVendor::none);
}

QList<HwCodecEntry> entriesOf(const Json& object, const char* key)
{
    QList<HwCodecEntry> out;
    // A missing key gives an empty list, whereas a key holding something other than a list is an
    // error. Items that are not objects are passed over without failing the rest.
    if (!object.contains(key))
        return out;
    const Json& list = object.at(key);
    if (!list.is_array())
        throw std::runtime_error("not a list");
    for (const Json& item : list) {
        if (!item.is_object())
            continue;
        HwCodecEntry e;
        e.name = item.contains("name") ? textOf(item.at("name")) : QString();
        e.codec = item.contains("codec") ? textOf(item.at("codec")) : QString();
        e.displayName = item.contains("displayName") ? textOf(item.at("displayName")) : QString();
        if (item.contains("vendor") && !item.at("vendor").is_null())
            e.vendor = vendorOf(item.at("vendor"));
        out.append(e);
    }
    return out;
}

QStringList namesOf(const Json& object, const char* key)
{
    QStringList out;
    if (!object.contains(key))
        return out;
    const Json& list = object.at(key);
    if (!list.is_array())
        throw std::runtime_error("not a list");
    for (const Json& item : list)
        out.append(textOf(item));
    return out;
}

bool flagOf(const Json& object, const char* key)
{
    // Lenient, unlike the list readers: a missing key or a value that is not a boolean, such as 1
    // or "true", reads as false.
    return object.contains(key) && object.at(key).is_boolean() && object.at(key).get<bool>();
}

}  // namespace

Json GpuCapabilities::toJson() const
{
    Json j = Json::object();
    j["primaryVendor"] = enumName(primaryVendor);
    Json enc = Json::array();
    for (const HwCodecEntry& e : encoders)
        enc.push_back(hwCodecEntryJson(e));
    Json dec = Json::array();
    for (const HwCodecEntry& e : decoders)
        dec.push_back(hwCodecEntryJson(e));
    j["encoders"] = enc;
    j["decoders"] = dec;
    // An unknown card is written as null, keeping the key present; the reader takes text alone and
    // so gets no name back.
    j["gpuName"] = gpuName ? Json(*gpuName) : Json(nullptr);
    j["av1Enc"] = av1Enc;
    j["av1Dec"] = av1Dec;
    j["hevcEnc"] = hevcEnc;
    j["hevcDec"] = hevcDec;
    j["svtAv1"] = svtAv1;
    j["verified"] = nameList(verified);
    j["softwareEncoders"] = nameList(softwareEncoders);
    j["scannedAt"] = scannedAtText(scannedAt);
    return j;
}

std::optional<GpuCapabilities> GpuCapabilities::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    // The helpers report a wrong shape by throwing, and catching it here means a caller gets a
    // whole report or none, never a half-filled one.
    try {
        GpuCapabilities caps;
        if (json.contains("primaryVendor") && !json.at("primaryVendor").is_null())
            caps.primaryVendor = vendorOf(json.at("primaryVendor"));
        caps.encoders = entriesOf(json, "encoders");
        caps.decoders = entriesOf(json, "decoders");
        if (json.contains("gpuName") && json.at("gpuName").is_string())
            caps.gpuName = textOf(json.at("gpuName"));
        caps.av1Enc = flagOf(json, "av1Enc");
        caps.av1Dec = flagOf(json, "av1Dec");
        caps.hevcEnc = flagOf(json, "hevcEnc");
        caps.hevcDec = flagOf(json, "hevcDec");
        caps.svtAv1 = flagOf(json, "svtAv1");
        caps.verified = namesOf(json, "verified");
        caps.softwareEncoders = namesOf(json, "softwareEncoders");
        // Restores the rule that these lists hold no repeats, which stored text cannot guarantee;
        // the first of equal names keeps its place.
        caps.verified.removeDuplicates();
        caps.softwareEncoders.removeDuplicates();
        QDateTime at;
        if (json.contains("scannedAt") && json.at("scannedAt").is_string())
            at = QDateTime::fromString(textOf(json.at("scannedAt")), Qt::ISODateWithMs);
        // A missing or unreadable time does not reject the report; the moment of reading stands in
        // for it.
        caps.scannedAt = at.isValid() ? at : QDateTime::currentDateTime();
        return caps;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace pel
