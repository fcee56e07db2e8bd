// SPDX-License-Identifier: GPL-3.0-or-later
// JSON forms, text forms, equality and hashes, expanded from the table
// declarations.
#include "database/schema/RecordSupport.h"

namespace pel::db {

#define PEL_DB_FORMS_TO_JSON(field, ...) j[#field] = detail::jsonOf(field, style);
#define PEL_DB_FORMS_FROM_JSON(field, sql, Kind, Null, Default, Constraint, Role, ...) \
    if (ColumnRole::Role != ColumnRole::AutoKey || readsId)                            \
        detail::readJsonField(json, #field, style, r.field);
#define PEL_DB_FORMS_TEXT(field, ...) b.add(#field, detail::textOf(field));
#define PEL_DB_FORMS_SLOT_TEXT(field, ...) b.add(#field, detail::slotText(field));
#define PEL_DB_FORMS_EQUAL(field, ...) field == other.field&&
#define PEL_DB_FORMS_HASH(field, ...) seed = detail::hashOf(field, seed);

#define PEL_DB_FORMS_VALUE_TEXT_EQ(Rec, COLS)                     \
    QString Rec::toString() const                                 \
    {                                                             \
        detail::TextForm b(#Rec);                                 \
        COLS(PEL_DB_FORMS_TEXT)                                   \
        return b.finish();                                        \
    }                                                             \
    bool Rec::operator==(const Rec& other) const                  \
    {                                                             \
        /* a NaN field makes a record equal only itself */        \
        return this == &other || (COLS(PEL_DB_FORMS_EQUAL) true); \
    }
#define PEL_DB_FORMS_FORM_Plain(Rec, COLS)
#define PEL_DB_FORMS_FORM_Mutable(Rec, COLS)
#define PEL_DB_FORMS_FORM_ValueUnhashed(Rec, COLS) PEL_DB_FORMS_VALUE_TEXT_EQ(Rec, COLS)
#define PEL_DB_FORMS_FORM_Value(Rec, COLS) \
    PEL_DB_FORMS_VALUE_TEXT_EQ(Rec, COLS)  \
    size_t Rec::hash(size_t seed) const    \
    {                                      \
        COLS(PEL_DB_FORMS_HASH)            \
        return seed;                       \
    }

#define PEL_DB_FORMS_COMPANION_NoCompanion(Comp, COLS)
#define PEL_DB_FORMS_COMPANION_Companion(Comp, COLS) \
    QString Comp::toString() const                   \
    {                                                \
        detail::TextForm b(#Comp);                   \
        COLS(PEL_DB_FORMS_SLOT_TEXT)                 \
        return b.finish();                           \
    }
#define PEL_DB_FORMS_COMPANION_CompanionWithRowid(Comp, COLS) \
    QString Comp::toString() const                            \
    {                                                         \
        detail::TextForm b(#Comp);                            \
        COLS(PEL_DB_FORMS_SLOT_TEXT)                          \
        b.add("rowid", detail::slotText(rowid));              \
        return b.finish();                                    \
    }

#define PEL_TABLE(pos, sql, Plural, Rec, Comp, acc, Form, HasComp, Alias, COLS, UNIQ) \
    Json Rec::toJson() const                                                          \
    {                                                                                 \
        constexpr auto style = detail::JsonTraits<Rec>::dates;                        \
        Json j = Json::object();                                                      \
        COLS(PEL_DB_FORMS_TO_JSON)                                                    \
        return j;                                                                     \
    }                                                                                 \
    Rec Rec::fromJson(const Json& json)                                               \
    {                                                                                 \
        constexpr auto style = detail::JsonTraits<Rec>::dates;                        \
        constexpr bool readsId = detail::JsonTraits<Rec>::readsId;                    \
        detail::requireJsonObject(json, #Rec);                                        \
        Rec r;                                                                        \
        COLS(PEL_DB_FORMS_FROM_JSON)                                                  \
        return r;                                                                     \
    }                                                                                 \
    PEL_DB_FORMS_FORM_##Form(Rec, COLS) PEL_DB_FORMS_COMPANION_##HasComp(Comp, COLS)
#include "database/schema/tables/AllTables.def"
#undef PEL_TABLE

#undef PEL_DB_FORMS_TO_JSON
#undef PEL_DB_FORMS_FROM_JSON
#undef PEL_DB_FORMS_TEXT
#undef PEL_DB_FORMS_SLOT_TEXT
#undef PEL_DB_FORMS_EQUAL
#undef PEL_DB_FORMS_HASH
#undef PEL_DB_FORMS_VALUE_TEXT_EQ
#undef PEL_DB_FORMS_FORM_Plain
#undef PEL_DB_FORMS_FORM_Mutable
#undef PEL_DB_FORMS_FORM_ValueUnhashed
#undef PEL_DB_FORMS_FORM_Value
#undef PEL_DB_FORMS_COMPANION_NoCompanion
#undef PEL_DB_FORMS_COMPANION_Companion
#undef PEL_DB_FORMS_COMPANION_CompanionWithRowid

}  // namespace pel::db
