// The small XMP parser: the dc:subject keywords of a packet, whether the
// packet has a shape the tag writer may edit, and the byte positions it
// splices at. No Win32.
//
//   MetaStringSet keywords = {};
//   XmpKeywordInfo info;
//   if (meta_parse_xmp(packet, length, &keywords, &info) && !info.unsupported) ... edit at info positions ...
//   meta_string_set_free(&keywords);
#pragma once

#include <cstddef>
#include <cstdint>

#include "metadata/meta_list.h"

// Positions are byte offsets into the packet as given (a leading byte-order
// mark included); -1 when not met.
struct XmpKeywordInfo {
    int64_t subject_start;  // the "<" of the dc:subject element
    int64_t subject_end;    // after its end tag, or after "/>"
    int64_t rdf_end;        // the "<" of the closing rdf:RDF tag
    int32_t subject_count;
    int32_t rdf_count;
    char rdf_name[128];  // qualified name of the rdf:RDF element
    int32_t unsupported;
};

// 1 when the packet parsed completely (its keywords are then added to the
// set); 0 otherwise. info is filled as far as the parse got. Packets above
// 65533 bytes, or not valid UTF-8, fail.
int meta_parse_xmp(const uint8_t* packet, uint64_t length, MetaStringSet* keywords, XmpKeywordInfo* info);

// One namespace declaration in scope.
struct MetaXmlNamespace {
    char prefix[128];
    char uri[512];
};

// An XML name of 1 to 127 characters of [A-Za-z0-9_.:-] at *position into
// name (128 bytes); 0 when there is none or it is longer. The position moves
// past the name on success.
int meta_xml_name(const uint8_t* text, const uint8_t* end, const uint8_t** position, char* name);

// The namespace URI of a qualified name through the declarations in scope,
// newest first ("" when unbound), and its local part in *local.
const char* meta_xml_split_qname(const MetaXmlNamespace* table, int count, const char* qualified_name,
                                 const char** local);

// Tab, LF, CR or space.
bool meta_xml_is_space(uint8_t c);

// Appends source to target (NUL-terminated, *target_length bytes so far),
// decoding the five named entities and numeric character references when
// decode is set. 0 on a NUL byte, a bad or unterminated reference, or when
// the target would reach its capacity.
int meta_xml_unescape(const uint8_t* source, size_t length, char* target, size_t* target_length, size_t capacity,
                      int decode);
