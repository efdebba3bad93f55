// DWARF codes: tags, attributes, forms and location operations of DWARF versions 2 to 5 with
// the GNU vendor extensions, each list defined once here and expanded into an enumeration and
// into the name tables of the library's messages and tools.
#pragma once

#include "core/types.h"

// DW_TAG_*: DIE tags, by code.
#define DWARF_TAG_LIST(X)                                                                          \
  X(array_type, 0x0001)                                                                            \
  X(class_type, 0x0002)                                                                            \
  X(entry_point, 0x0003)                                                                           \
  X(enumeration_type, 0x0004)                                                                      \
  X(formal_parameter, 0x0005)                                                                      \
  X(imported_declaration, 0x0008)                                                                  \
  X(label, 0x000a)                                                                                 \
  X(lexical_block, 0x000b)                                                                         \
  X(member, 0x000d)                                                                                \
  X(pointer_type, 0x000f)                                                                          \
  X(reference_type, 0x0010)                                                                        \
  X(compile_unit, 0x0011)                                                                          \
  X(string_type, 0x0012)                                                                           \
  X(structure_type, 0x0013)                                                                        \
  X(subroutine_type, 0x0015)                                                                       \
  X(typedef, 0x0016)                                                                               \
  X(union_type, 0x0017)                                                                            \
  X(unspecified_parameters, 0x0018)                                                                \
  X(variant, 0x0019)                                                                               \
  X(common_block, 0x001a)                                                                          \
  X(common_inclusion, 0x001b)                                                                      \
  X(inheritance, 0x001c)                                                                           \
  X(inlined_subroutine, 0x001d)                                                                    \
  X(module, 0x001e)                                                                                \
  X(ptr_to_member_type, 0x001f)                                                                    \
  X(set_type, 0x0020)                                                                              \
  X(subrange_type, 0x0021)                                                                         \
  X(with_stmt, 0x0022)                                                                             \
  X(access_declaration, 0x0023)                                                                    \
  X(base_type, 0x0024)                                                                             \
  X(catch_block, 0x0025)                                                                           \
  X(const_type, 0x0026)                                                                            \
  X(constant, 0x0027)                                                                              \
  X(enumerator, 0x0028)                                                                            \
  X(file_type, 0x0029)                                                                             \
  X(friend, 0x002a)                                                                                \
  X(namelist, 0x002b)                                                                              \
  X(namelist_item, 0x002c)                                                                         \
  X(packed_type, 0x002d)                                                                           \
  X(subprogram, 0x002e)                                                                            \
  X(template_type_parameter, 0x002f)                                                               \
  X(template_value_parameter, 0x0030)                                                              \
  X(thrown_type, 0x0031)                                                                           \
  X(try_block, 0x0032)                                                                             \
  X(variant_part, 0x0033)                                                                          \
  X(variable, 0x0034)                                                                              \
  X(volatile_type, 0x0035)                                                                         \
  X(dwarf_procedure, 0x0036)                                                                       \
  X(restrict_type, 0x0037)                                                                         \
  X(interface_type, 0x0038)                                                                        \
  X(namespace, 0x0039)                                                                             \
  X(imported_module, 0x003a)                                                                       \
  X(unspecified_type, 0x003b)                                                                      \
  X(partial_unit, 0x003c)                                                                          \
  X(imported_unit, 0x003d)                                                                         \
  X(condition, 0x003f)                                                                             \
  X(shared_type, 0x0040)                                                                           \
  X(type_unit, 0x0041)                                                                             \
  X(rvalue_reference_type, 0x0042)                                                                 \
  X(template_alias, 0x0043)                                                                        \
  X(coarray_type, 0x0044)                                                                          \
  X(generic_subrange, 0x0045)                                                                      \
  X(dynamic_type, 0x0046)                                                                          \
  X(atomic_type, 0x0047)                                                                           \
  X(call_site, 0x0048)                                                                             \
  X(call_site_parameter, 0x0049)                                                                   \
  X(skeleton_unit, 0x004a)                                                                         \
  X(immutable_type, 0x004b)                                                                        \
  X(format_label, 0x4101)                                                                          \
  X(function_template, 0x4102)                                                                     \
  X(class_template, 0x4103)                                                                        \
  X(GNU_BINCL, 0x4104)                                                                             \
  X(GNU_EINCL, 0x4105)                                                                             \
  X(GNU_template_template_param, 0x4106)                                                           \
  X(GNU_template_parameter_pack, 0x4107)                                                           \
  X(GNU_formal_parameter_pack, 0x4108)                                                             \
  X(GNU_call_site, 0x4109)                                                                         \
  X(GNU_call_site_parameter, 0x410a)

// DW_AT_*: attributes, by code.
#define DWARF_AT_LIST(X)                                                                           \
  X(sibling, 0x0001)                                                                               \
  X(location, 0x0002)                                                                              \
  X(name, 0x0003)                                                                                  \
  X(ordering, 0x0009)                                                                              \
  X(byte_size, 0x000b)                                                                             \
  X(bit_offset, 0x000c)                                                                            \
  X(bit_size, 0x000d)                                                                              \
  X(stmt_list, 0x0010)                                                                             \
  X(low_pc, 0x0011)                                                                                \
  X(high_pc, 0x0012)                                                                               \
  X(language, 0x0013)                                                                              \
  X(discr, 0x0015)                                                                                 \
  X(discr_value, 0x0016)                                                                           \
  X(visibility, 0x0017)                                                                            \
  X(import, 0x0018)                                                                                \
  X(string_length, 0x0019)                                                                         \
  X(common_reference, 0x001a)                                                                      \
  X(comp_dir, 0x001b)                                                                              \
  X(const_value, 0x001c)                                                                           \
  X(containing_type, 0x001d)                                                                       \
  X(default_value, 0x001e)                                                                         \
  X(inline, 0x0020)                                                                                \
  X(is_optional, 0x0021)                                                                           \
  X(lower_bound, 0x0022)                                                                           \
  X(producer, 0x0025)                                                                              \
  X(prototyped, 0x0027)                                                                            \
  X(return_addr, 0x002a)                                                                           \
  X(start_scope, 0x002c)                                                                           \
  X(bit_stride, 0x002e)                                                                            \
  X(upper_bound, 0x002f)                                                                           \
  X(abstract_origin, 0x0031)                                                                       \
  X(accessibility, 0x0032)                                                                         \
  X(address_class, 0x0033)                                                                         \
  X(artificial, 0x0034)                                                                            \
  X(base_types, 0x0035)                                                                            \
  X(calling_convention, 0x0036)                                                                    \
  X(count, 0x0037)                                                                                 \
  X(data_member_location, 0x0038)                                                                  \
  X(decl_column, 0x0039)                                                                           \
  X(decl_file, 0x003a)                                                                             \
  X(decl_line, 0x003b)                                                                             \
  X(declaration, 0x003c)                                                                           \
  X(discr_list, 0x003d)                                                                            \
  X(encoding, 0x003e)                                                                              \
  X(external, 0x003f)                                                                              \
  X(frame_base, 0x0040)                                                                            \
  X(friend, 0x0041)                                                                                \
  X(identifier_case, 0x0042)                                                                       \
  X(macro_info, 0x0043)                                                                            \
  X(namelist_item, 0x0044)                                                                         \
  X(priority, 0x0045)                                                                              \
  X(segment, 0x0046)                                                                               \
  X(specification, 0x0047)                                                                         \
  X(static_link, 0x0048)                                                                           \
  X(type, 0x0049)                                                                                  \
  X(use_location, 0x004a)                                                                          \
  X(variable_parameter, 0x004b)                                                                    \
  X(virtuality, 0x004c)                                                                            \
  X(vtable_elem_location, 0x004d)                                                                  \
  X(allocated, 0x004e)                                                                             \
  X(associated, 0x004f)                                                                            \
  X(data_location, 0x0050)                                                                         \
  X(byte_stride, 0x0051)                                                                           \
  X(entry_pc, 0x0052)                                                                              \
  X(use_UTF8, 0x0053)                                                                              \
  X(extension, 0x0054)                                                                             \
  X(ranges, 0x0055)                                                                                \
  X(trampoline, 0x0056)                                                                            \
  X(call_column, 0x0057)                                                                           \
  X(call_file, 0x0058)                                                                             \
  X(call_line, 0x0059)                                                                             \
  X(description, 0x005a)                                                                           \
  X(binary_scale, 0x005b)                                                                          \
  X(decimal_scale, 0x005c)                                                                         \
  X(small, 0x005d)                                                                                 \
  X(decimal_sign, 0x005e)                                                                          \
  X(digit_count, 0x005f)                                                                           \
  X(picture_string, 0x0060)                                                                        \
  X(mutable, 0x0061)                                                                               \
  X(threads_scaled, 0x0062)                                                                        \
  X(explicit, 0x0063)                                                                              \
  X(object_pointer, 0x0064)                                                                        \
  X(endianity, 0x0065)                                                                             \
  X(elemental, 0x0066)                                                                             \
  X(pure, 0x0067)                                                                                  \
  X(recursive, 0x0068)                                                                             \
  X(signature, 0x0069)                                                                             \
  X(main_subprogram, 0x006a)                                                                       \
  X(data_bit_offset, 0x006b)                                                                       \
  X(const_expr, 0x006c)                                                                            \
  X(enum_class, 0x006d)                                                                            \
  X(linkage_name, 0x006e)                                                                          \
  X(string_length_bit_size, 0x006f)                                                                \
  X(string_length_byte_size, 0x0070)                                                               \
  X(rank, 0x0071)                                                                                  \
  X(str_offsets_base, 0x0072)                                                                      \
  X(addr_base, 0x0073)                                                                             \
  X(rnglists_base, 0x0074)                                                                         \
  X(dwo_id, 0x0075)                                                                                \
  X(dwo_name, 0x0076)                                                                              \
  X(reference, 0x0077)                                                                             \
  X(rvalue_reference, 0x0078)                                                                      \
  X(macros, 0x0079)                                                                                \
  X(call_all_calls, 0x007a)                                                                        \
  X(call_all_source_calls, 0x007b)                                                                 \
  X(call_all_tail_calls, 0x007c)                                                                   \
  X(call_return_pc, 0x007d)                                                                        \
  X(call_value, 0x007e)                                                                            \
  X(call_origin, 0x007f)                                                                           \
  X(call_parameter, 0x0080)                                                                        \
  X(call_pc, 0x0081)                                                                               \
  X(call_tail_call, 0x0082)                                                                        \
  X(call_target, 0x0083)                                                                           \
  X(call_target_clobbered, 0x0084)                                                                 \
  X(call_data_location, 0x0085)                                                                    \
  X(call_data_value, 0x0086)                                                                       \
  X(noreturn, 0x0087)                                                                              \
  X(alignment, 0x0088)                                                                             \
  X(export_symbols, 0x0089)                                                                        \
  X(deleted, 0x008a)                                                                               \
  X(defaulted, 0x008b)                                                                             \
  X(loclists_base, 0x008c)                                                                         \
  X(MIPS_linkage_name, 0x2007)                                                                     \
  X(sf_names, 0x2101)                                                                              \
  X(src_info, 0x2102)                                                                              \
  X(mac_info, 0x2103)                                                                              \
  X(src_coords, 0x2104)                                                                            \
  X(body_begin, 0x2105)                                                                            \
  X(body_end, 0x2106)                                                                              \
  X(GNU_vector, 0x2107)                                                                            \
  X(GNU_odr_signature, 0x210f)                                                                     \
  X(GNU_template_name, 0x2110)                                                                     \
  X(GNU_call_site_value, 0x2111)                                                                   \
  X(GNU_call_site_data_value, 0x2112)                                                              \
  X(GNU_call_site_target, 0x2113)                                                                  \
  X(GNU_call_site_target_clobbered, 0x2114)                                                        \
  X(GNU_tail_call, 0x2115)                                                                         \
  X(GNU_all_tail_call_sites, 0x2116)                                                               \
  X(GNU_all_call_sites, 0x2117)                                                                    \
  X(GNU_all_source_call_sites, 0x2118)                                                             \
  X(GNU_macros, 0x2119)                                                                            \
  X(GNU_deleted, 0x211a)                                                                           \
  X(GNU_dwo_name, 0x2130)                                                                          \
  X(GNU_dwo_id, 0x2131)                                                                            \
  X(GNU_ranges_base, 0x2132)                                                                       \
  X(GNU_addr_base, 0x2133)                                                                         \
  X(GNU_pubnames, 0x2134)                                                                          \
  X(GNU_pubtypes, 0x2135)                                                                          \
  X(GNU_discriminator, 0x2136)                                                                     \
  X(GNU_locviews, 0x2137)                                                                          \
  X(GNU_entry_view, 0x2138)                                                                        \
  X(use_GNAT_descriptive_type, 0x2301)                                                             \
  X(GNAT_descriptive_type, 0x2302)                                                                 \
  X(GNU_numerator, 0x2303)                                                                         \
  X(GNU_denominator, 0x2304)                                                                       \
  X(GNU_bias, 0x2305)

// DW_FORM_*: attribute forms, by code, with the class of their value (DWARF_FORM_CLASS),
// the rule that counts their bytes (DWARF_FORM_RULE), the rule's size (bytes of a FIXED value,
// length-field bytes of a BLOCK, 0 for a ULEB128 length) and whether the value names a text.
// The vendor forms carry the INVALID rule: the library does not read them.
// clang-format off
#define DWARF_FORM_LIST(X) \
  X(addr, 0x01, ADDRESS, ADDR, 0, 0) \
  X(block2, 0x03, BLOCK, BLOCK, 2, 0) \
  X(block4, 0x04, BLOCK, BLOCK, 4, 0) \
  X(data2, 0x05, CONSTANT, FIXED, 2, 0) \
  X(data4, 0x06, CONSTANT, FIXED, 4, 0) \
  X(data8, 0x07, CONSTANT, FIXED, 8, 0) \
  X(string, 0x08, STRING, STRING, 0, 1) \
  X(block, 0x09, BLOCK, BLOCK, 0, 0) \
  X(block1, 0x0a, BLOCK, BLOCK, 1, 0) \
  X(data1, 0x0b, CONSTANT, FIXED, 1, 0) \
  X(flag, 0x0c, FLAG, FIXED, 1, 0) \
  X(sdata, 0x0d, CONSTANT, SLEB, 0, 0) \
  X(strp, 0x0e, STRING, OFFSET, 0, 1) \
  X(udata, 0x0f, CONSTANT, ULEB, 0, 0) \
  X(ref_addr, 0x10, REF_ADDR, REF_ADDR, 0, 0) \
  X(ref1, 0x11, REFERENCE, FIXED, 1, 0) \
  X(ref2, 0x12, REFERENCE, FIXED, 2, 0) \
  X(ref4, 0x13, REFERENCE, FIXED, 4, 0) \
  X(ref8, 0x14, REFERENCE, FIXED, 8, 0) \
  X(ref_udata, 0x15, REFERENCE, ULEB, 0, 0) \
  X(indirect, 0x16, NONE, INDIRECT, 0, 0) \
  X(sec_offset, 0x17, SEC_OFFSET, OFFSET, 0, 0) \
  X(exprloc, 0x18, EXPRLOC, BLOCK, 0, 0) \
  X(flag_present, 0x19, FLAG, NONE, 0, 0) \
  X(strx, 0x1a, STRING, ULEB, 0, 1) \
  X(addrx, 0x1b, ADDRX, ULEB, 0, 0) \
  X(ref_sup4, 0x1c, REF_SUP, FIXED, 4, 0) \
  X(strp_sup, 0x1d, STRING, OFFSET, 0, 1) \
  X(data16, 0x1e, CONSTANT, FIXED, 16, 0) \
  X(line_strp, 0x1f, STRING, OFFSET, 0, 1) \
  X(ref_sig8, 0x20, REF_SIG, FIXED, 8, 0) \
  X(implicit_const, 0x21, CONSTANT, NONE, 0, 0) \
  X(loclistx, 0x22, LISTX, ULEB, 0, 0) \
  X(rnglistx, 0x23, LISTX, ULEB, 0, 0) \
  X(ref_sup8, 0x24, REF_SUP, FIXED, 8, 0) \
  X(strx1, 0x25, STRING, FIXED, 1, 1) \
  X(strx2, 0x26, STRING, FIXED, 2, 1) \
  X(strx3, 0x27, STRING, FIXED, 3, 1) \
  X(strx4, 0x28, STRING, FIXED, 4, 1) \
  X(addrx1, 0x29, ADDRX, FIXED, 1, 0) \
  X(addrx2, 0x2a, ADDRX, FIXED, 2, 0) \
  X(addrx3, 0x2b, ADDRX, FIXED, 3, 0) \
  X(addrx4, 0x2c, ADDRX, FIXED, 4, 0) \
  X(GNU_addr_index, 0x1f01, ADDRX, INVALID, 0, 0) \
  X(GNU_str_index, 0x1f02, STRING, INVALID, 0, 0) \
  X(GNU_ref_alt, 0x1f20, REF_ADDR, INVALID, 0, 0) \
  X(GNU_strp_alt, 0x1f21, STRING, INVALID, 0, 0)

// clang-format on

// DW_OP_*: location expression operations, by code.
#define DWARF_OP_LIST(X)                                                                           \
  X(addr, 0x03)                                                                                    \
  X(deref, 0x06)                                                                                   \
  X(const1u, 0x08)                                                                                 \
  X(const1s, 0x09)                                                                                 \
  X(const2u, 0x0a)                                                                                 \
  X(const2s, 0x0b)                                                                                 \
  X(const4u, 0x0c)                                                                                 \
  X(const4s, 0x0d)                                                                                 \
  X(const8u, 0x0e)                                                                                 \
  X(const8s, 0x0f)                                                                                 \
  X(constu, 0x10)                                                                                  \
  X(consts, 0x11)                                                                                  \
  X(dup, 0x12)                                                                                     \
  X(drop, 0x13)                                                                                    \
  X(over, 0x14)                                                                                    \
  X(pick, 0x15)                                                                                    \
  X(swap, 0x16)                                                                                    \
  X(rot, 0x17)                                                                                     \
  X(xderef, 0x18)                                                                                  \
  X(abs, 0x19)                                                                                     \
  X(and, 0x1a)                                                                                     \
  X(div, 0x1b)                                                                                     \
  X(minus, 0x1c)                                                                                   \
  X(mod, 0x1d)                                                                                     \
  X(mul, 0x1e)                                                                                     \
  X(neg, 0x1f)                                                                                     \
  X(not, 0x20)                                                                                     \
  X(or, 0x21)                                                                                      \
  X(plus, 0x22)                                                                                    \
  X(plus_uconst, 0x23)                                                                             \
  X(shl, 0x24)                                                                                     \
  X(shr, 0x25)                                                                                     \
  X(shra, 0x26)                                                                                    \
  X(xor, 0x27)                                                                                     \
  X(bra, 0x28)                                                                                     \
  X(eq, 0x29)                                                                                      \
  X(ge, 0x2a)                                                                                      \
  X(gt, 0x2b)                                                                                      \
  X(le, 0x2c)                                                                                      \
  X(lt, 0x2d)                                                                                      \
  X(ne, 0x2e)                                                                                      \
  X(skip, 0x2f)                                                                                    \
  X(lit0, 0x30)                                                                                    \
  X(lit1, 0x31)                                                                                    \
  X(lit2, 0x32)                                                                                    \
  X(lit3, 0x33)                                                                                    \
  X(lit4, 0x34)                                                                                    \
  X(lit5, 0x35)                                                                                    \
  X(lit6, 0x36)                                                                                    \
  X(lit7, 0x37)                                                                                    \
  X(lit8, 0x38)                                                                                    \
  X(lit9, 0x39)                                                                                    \
  X(lit10, 0x3a)                                                                                   \
  X(lit11, 0x3b)                                                                                   \
  X(lit12, 0x3c)                                                                                   \
  X(lit13, 0x3d)                                                                                   \
  X(lit14, 0x3e)                                                                                   \
  X(lit15, 0x3f)                                                                                   \
  X(lit16, 0x40)                                                                                   \
  X(lit17, 0x41)                                                                                   \
  X(lit18, 0x42)                                                                                   \
  X(lit19, 0x43)                                                                                   \
  X(lit20, 0x44)                                                                                   \
  X(lit21, 0x45)                                                                                   \
  X(lit22, 0x46)                                                                                   \
  X(lit23, 0x47)                                                                                   \
  X(lit24, 0x48)                                                                                   \
  X(lit25, 0x49)                                                                                   \
  X(lit26, 0x4a)                                                                                   \
  X(lit27, 0x4b)                                                                                   \
  X(lit28, 0x4c)                                                                                   \
  X(lit29, 0x4d)                                                                                   \
  X(lit30, 0x4e)                                                                                   \
  X(lit31, 0x4f)                                                                                   \
  X(reg0, 0x50)                                                                                    \
  X(reg1, 0x51)                                                                                    \
  X(reg2, 0x52)                                                                                    \
  X(reg3, 0x53)                                                                                    \
  X(reg4, 0x54)                                                                                    \
  X(reg5, 0x55)                                                                                    \
  X(reg6, 0x56)                                                                                    \
  X(reg7, 0x57)                                                                                    \
  X(reg8, 0x58)                                                                                    \
  X(reg9, 0x59)                                                                                    \
  X(reg10, 0x5a)                                                                                   \
  X(reg11, 0x5b)                                                                                   \
  X(reg12, 0x5c)                                                                                   \
  X(reg13, 0x5d)                                                                                   \
  X(reg14, 0x5e)                                                                                   \
  X(reg15, 0x5f)                                                                                   \
  X(reg16, 0x60)                                                                                   \
  X(reg17, 0x61)                                                                                   \
  X(reg18, 0x62)                                                                                   \
  X(reg19, 0x63)                                                                                   \
  X(reg20, 0x64)                                                                                   \
  X(reg21, 0x65)                                                                                   \
  X(reg22, 0x66)                                                                                   \
  X(reg23, 0x67)                                                                                   \
  X(reg24, 0x68)                                                                                   \
  X(reg25, 0x69)                                                                                   \
  X(reg26, 0x6a)                                                                                   \
  X(reg27, 0x6b)                                                                                   \
  X(reg28, 0x6c)                                                                                   \
  X(reg29, 0x6d)                                                                                   \
  X(reg30, 0x6e)                                                                                   \
  X(reg31, 0x6f)                                                                                   \
  X(breg0, 0x70)                                                                                   \
  X(breg1, 0x71)                                                                                   \
  X(breg2, 0x72)                                                                                   \
  X(breg3, 0x73)                                                                                   \
  X(breg4, 0x74)                                                                                   \
  X(breg5, 0x75)                                                                                   \
  X(breg6, 0x76)                                                                                   \
  X(breg7, 0x77)                                                                                   \
  X(breg8, 0x78)                                                                                   \
  X(breg9, 0x79)                                                                                   \
  X(breg10, 0x7a)                                                                                  \
  X(breg11, 0x7b)                                                                                  \
  X(breg12, 0x7c)                                                                                  \
  X(breg13, 0x7d)                                                                                  \
  X(breg14, 0x7e)                                                                                  \
  X(breg15, 0x7f)                                                                                  \
  X(breg16, 0x80)                                                                                  \
  X(breg17, 0x81)                                                                                  \
  X(breg18, 0x82)                                                                                  \
  X(breg19, 0x83)                                                                                  \
  X(breg20, 0x84)                                                                                  \
  X(breg21, 0x85)                                                                                  \
  X(breg22, 0x86)                                                                                  \
  X(breg23, 0x87)                                                                                  \
  X(breg24, 0x88)                                                                                  \
  X(breg25, 0x89)                                                                                  \
  X(breg26, 0x8a)                                                                                  \
  X(breg27, 0x8b)                                                                                  \
  X(breg28, 0x8c)                                                                                  \
  X(breg29, 0x8d)                                                                                  \
  X(breg30, 0x8e)                                                                                  \
  X(breg31, 0x8f)                                                                                  \
  X(regx, 0x90)                                                                                    \
  X(fbreg, 0x91)                                                                                   \
  X(bregx, 0x92)                                                                                   \
  X(piece, 0x93)                                                                                   \
  X(deref_size, 0x94)                                                                              \
  X(xderef_size, 0x95)                                                                             \
  X(nop, 0x96)                                                                                     \
  X(push_object_address, 0x97)                                                                     \
  X(call2, 0x98)                                                                                   \
  X(call4, 0x99)                                                                                   \
  X(call_ref, 0x9a)                                                                                \
  X(form_tls_address, 0x9b)                                                                        \
  X(call_frame_cfa, 0x9c)                                                                          \
  X(bit_piece, 0x9d)                                                                               \
  X(implicit_value, 0x9e)                                                                          \
  X(stack_value, 0x9f)                                                                             \
  X(implicit_pointer, 0xa0)                                                                        \
  X(addrx, 0xa1)                                                                                   \
  X(constx, 0xa2)                                                                                  \
  X(entry_value, 0xa3)                                                                             \
  X(const_type, 0xa4)                                                                              \
  X(regval_type, 0xa5)                                                                             \
  X(deref_type, 0xa6)                                                                              \
  X(xderef_type, 0xa7)                                                                             \
  X(convert, 0xa8)                                                                                 \
  X(reinterpret, 0xa9)                                                                             \
  X(GNU_push_tls_address, 0xe0)                                                                    \
  X(GNU_uninit, 0xf0)                                                                              \
  X(GNU_encoded_addr, 0xf1)                                                                        \
  X(GNU_implicit_pointer, 0xf2)                                                                    \
  X(GNU_entry_value, 0xf3)                                                                         \
  X(GNU_const_type, 0xf4)                                                                          \
  X(GNU_regval_type, 0xf5)                                                                         \
  X(GNU_deref_type, 0xf6)                                                                          \
  X(GNU_convert, 0xf7)                                                                             \
  X(GNU_reinterpret, 0xf9)                                                                         \
  X(GNU_parameter_ref, 0xfa)                                                                       \
  X(GNU_addr_index, 0xfb)                                                                          \
  X(GNU_const_index, 0xfc)                                                                         \
  X(GNU_variable_value, 0xfd)

// Token pasting makes one identifier out of prefix and name, so a list name may be a C++ keyword:
// X(typedef, 0x0016) becomes DW_TAG_typedef = 0x0016. The operands of ## are not macro-expanded
// first, so a macro that happens to share a list name does not change the enumerator. The trailing
// comma separates the entries and is legal after the last one.
#define DWARF_X_ENUM_TAG(Name, Code) DW_TAG_##Name = Code,
// The prefix also keeps the lists apart, since the enumerations below are unscoped and share one
// namespace. The name friend stands in both the tag and the attribute list, and only DW_TAG_ and
// DW_AT_ make two different constants of it.
#define DWARF_X_ENUM_AT(Name, Code) DW_AT_##Name = Code,
// A macro handed to DWARF_FORM_LIST has to take all six columns, even if it uses only some of
// them. Here Class, Rule, Size and IsString are dropped: X(strx1, 0x25, STRING, FIXED, 1, 1)
// becomes DW_FORM_strx1 = 0x25. A column added to the list needs a parameter here too, or the
// expansion stops compiling.
#define DWARF_X_ENUM_FORM(Name, Code, Class, Rule, Size, IsString) DW_FORM_##Name = Code,
// The operation list holds and, or, not and xor, which C++ reads as operators when they stand
// alone. They are usable as list names because pasting joins their spelling to the prefix, giving
// plain identifiers such as DW_OP_and.
#define DWARF_X_ENUM_OP(Name, Code) DW_OP_##Name = Code,

// The fixed underlying type lets a DWARF_TAG hold a 32-bit code that the list lacks, so a tag read
// from a file can be kept even when it has no enumerator. The enumeration is unscoped, so its
// constants compare with a plain U32 without a cast.
enum DWARF_TAG : U32 { DWARF_TAG_LIST(DWARF_X_ENUM_TAG) };
// The highest code of the list is 0x2305, so every attribute constant fits the U16 of
// DWARF_ATTR_SLOT::Attr and of the look-up parameters. A new entry has to stay below
// DWARF_SLOT_ATTR_ESCAPE (0xFFFF), because slots hold larger codes as that one value and a search
// for the constant itself would then not match.
enum DWARF_AT : U32 { DWARF_AT_LIST(DWARF_X_ENUM_AT) };
// The vendor forms get constants here like the others, but their codes (0x1f01 and up) lie above
// DWARF_FORM_LAST, so a constant existing does not mean that the form can be read. Between 0x01
// and 0x2c just the code 0x02 has no enumerator.
enum DWARF_FORM : U32 { DWARF_FORM_LIST(DWARF_X_ENUM_FORM) };
// Every code fits the single opcode byte of an expression, the highest being 0xfd. The lit, reg
// and breg families are runs of 32 consecutive codes, so the number in the name is the distance
// from the first: 0x45 - DW_OP_lit0 (0x30) = 21, which is DW_OP_lit21. The same holds from
// DW_OP_reg0 (0x50) and DW_OP_breg0 (0x70).
enum DWARF_OP : U32 { DWARF_OP_LIST(DWARF_X_ENUM_OP) };

#undef DWARF_X_ENUM_TAG
#undef DWARF_X_ENUM_AT
#undef DWARF_X_ENUM_FORM
#undef DWARF_X_ENUM_OP

// Highest standard form code; codes above it (vendor forms) are not read.
const U32 DWARF_FORM_LAST = DW_FORM_addrx4;

// The class of a form's value.
enum DWARF_FORM_CLASS : U8 {
  // Has to stay the first enumerator, with value 0: a zero-initialised row then belongs to no real
  // class, and every class test below answers false for an unknown code. With another class in
  // first place, the unused code 0x02 would pass as a form of that class.
  DWARF_FC_NONE,       // no value of its own (DW_FORM_indirect)
  // DW_FORM_addr alone has this class. Its bytes follow the unit's address size and not the row's
  // Size, and the address is complete as stored, in Value0.u of a decoded attribute.
  DWARF_FC_ADDRESS,    // a target address
  // Covers addrx and addrx1 to addrx4. A decoded attribute holds the index in Value0.u and the
  // address found through it in Value1.u, so code that wants the address must not take the first
  // word as it does for DW_FORM_addr.
  DWARF_FC_ADDRX,      // an index into ".debug_addr"
  // Covers block, block1, block2 and block4, which differ only in how the length is written. These
  // are the forms that fill BlockLength and pBlockData of a decoded attribute, besides the length
  // and pointer in its two value words.
  DWARF_FC_BLOCK,      // counted bytes
  // The class mixes three kinds of number, so it does not tell on its own how to read the value:
  // sdata and implicit_const are signed and lie in Value0.s, udata and data1 to data8 lie in
  // Value0.u, and data16 needs both value words. The predicates _dwarf_form_is_number and
  // _dwarf_form_is_signed_const separate them.
  DWARF_FC_CONSTANT,   // a number
  // DW_FORM_exprloc is counted just as DW_FORM_block is (a ULEB128 length, then the bytes), and
  // only the class tells them apart. The difference matters to readers of a decoded attribute: for
  // an expression the Block members stay empty, and the bytes are reached through Value1.pBytes.
  DWARF_FC_EXPRLOC,    // a counted location expression
  // DW_FORM_flag stores a byte, which may be 0, so the attribute being there does not yet mean
  // true. DW_FORM_flag_present stores nothing and decodes to 1, since there the presence is the
  // value.
  DWARF_FC_FLAG,       // a truth value
  // The value counts from the start of the unit's header, so the unit's own offset has to be added
  // before it can be used in the section: a ref4 of 0x2d in a unit at 0x100 means the DIE at
  // 0x12d. Covers ref1, ref2, ref4, ref8 and ref_udata.
  DWARF_FC_REFERENCE,  // a DIE of the same unit, by unit offset
  // Nothing is added to this value, and it may lead into another unit than the one that holds the
  // attribute. It is a class apart from REFERENCE for that reason: adding the unit offset here
  // would point at the wrong DIE.
  DWARF_FC_REF_ADDR,   // a DIE by section offset
  // Covers ref_sup4 and ref_sup8. The offset belongs to a different file, so it must not be looked
  // up in the sections of the file being read. _dwarf_form_is_unsigned accepts the class, which
  // makes the bare offset available as a number.
  DWARF_FC_REF_SUP,    // a DIE of the supplementary file
  // The signature is handled as eight bytes and not as a number: a decoded attribute has the
  // length 8 in Value0.u and a pointer to the bytes in Value1.pBytes. Code that takes the first
  // word for the signature would get 8 for every such reference.
  DWARF_FC_REF_SIG,    // a type unit, by signature
  // The form does not say which section is meant; the attribute does. DW_AT_stmt_list points into
  // the line number section, for example, while DW_AT_str_offsets_base points into the string
  // offsets, so a reader needs the attribute code along with the value.
  DWARF_FC_SEC_OFFSET, // an offset into another debug section
  // Covers loclistx and rnglistx, both written as ULEB128. Decoding needs the unit's base for that
  // kind of list: Value0.u keeps the index, and Value1.u gets the position in the offsets array,
  // or 0 when the unit has no base.
  DWARF_FC_LISTX,      // an index into a location- or range-list offsets array
  // Where the text ends up depends on the form: a decoded DW_FORM_string has it in Value0.sText,
  // while strp, line_strp and the strx forms keep the offset or index in Value0.u and the text in
  // Value1.sText. A failed look-up leaves that pointer null, so it has to be tested before use.
  DWARF_FC_STRING,     // a text, in place or in a string section
};

// How the bytes of a value of a form are counted.
enum DWARF_FORM_RULE : U8 {
  // Two kinds of code end here: those without a row, such as 0 and 0x02, and the vendor forms. It
  // means that the size of the value is unknown, so a reader cannot step over it and has to stop;
  // the next value could not be found.
  DWARF_FR_INVALID,  // not a form the library reads (must stay 0: the table's gaps)
  // The count is the same in every unit, so neighbouring values of this rule can be stepped over
  // by a plain sum: data2, data1 and data4 in a row take 2 + 1 + 4 = 7 bytes. The sizes in the
  // list run from 1 to 16.
  DWARF_FR_FIXED,    // Size bytes
  // Only DW_FORM_addr uses it. The row's Size is 0 here because the count comes from the unit
  // header; stepping by Size would leave the offset in place, and each later value of the DIE
  // would be read from the wrong bytes.
  DWARF_FR_ADDR,     // the unit's address size
  // The count is 4 in the 32-bit DWARF format and 8 in the 64-bit one, whatever the address size
  // of the target. Used by strp, line_strp, strp_sup and sec_offset.
  DWARF_FR_OFFSET,   // the unit's offset size
  // Version 2 gave DW_FORM_ref_addr the size of an address, and version 3 changed it to that of an
  // offset. With 8-byte addresses and 4-byte offsets the value takes 8 bytes in a version 2 unit
  // and 4 in a later one. _dwarf_attr_plan_sizes makes the same choice and puts the result into
  // its key, so both have to agree.
  DWARF_FR_REF_ADDR, // the address size in a version 2 unit, else the offset size
  // Each byte carries seven bits, lowest group first, and a set top bit says that another byte
  // follows: 0xAC 0x02 is 0x2C + 2 * 128 = 300. The length shows only while the bytes are scanned,
  // so the scan itself has to be held to the end of the unit.
  DWARF_FR_ULEB,     // an unsigned LEB128 number
  // Only DW_FORM_sdata uses it. Its length is found as for the unsigned kind, but bit 6 of the
  // last byte is the sign: the single byte 0x7F is -1 here and 127 as an unsigned number. Skipping
  // a value could treat both rules alike, whereas decoding cannot.
  DWARF_FR_SLEB,     // a signed LEB128 number
  // The length does not count its own field. A block2 whose length reads 5 takes 2 + 5 = 7 bytes,
  // and an exprloc with the length byte 0x03 takes 1 + 3 = 4. The length comes from the file and
  // may be as large as its field allows, so it has to be compared with the bytes left before the
  // offset is moved. An empty block still takes up its length field.
  DWARF_FR_BLOCK,    // a length (Size bytes, or ULEB128 when 0), then that many bytes
  // The terminator belongs to the value: "int" takes 4 bytes and an empty text takes 1. Only
  // DW_FORM_string is counted this way; the other string forms store an offset or an index and use
  // the rules for those.
  DWARF_FR_STRING,   // a NUL-terminated text
  // Used by flag_present and implicit_const. The offset stays where it is, so the next attribute's
  // value begins at the same place. This differs from INVALID, which also comes with Size 0: here
  // zero bytes is the right count, there the count is unknown.
  DWARF_FR_NONE,     // no bytes (the value lies in the abbreviation or the form)
  // The form differs from value to value, so the abbreviation alone does not give the size. With
  // the bytes 0x0b 0x2a the first names DW_FORM_data1 and the second is its value 0x2a, two bytes
  // in all. The slot made for it keeps the resolved form, so later decoding does not meet the
  // indirection again.
  DWARF_FR_INDIRECT, // a ULEB128 form code, then a value of that form
};

// One row of the form list.
struct DWARF_FORM_INFO {
  // Independent of Rule, and neither can be derived from the other: strx and strx1 share the class
  // STRING but are counted as ULEB and FIXED, while data4 and ref4 are both four FIXED bytes with
  // different meanings.
  DWARF_FORM_CLASS Class; // what the value means
  // Enough, together with Size and the unit's address size, offset size and version, to step over
  // a value without decoding it. Zero-initialised rows read as DWARF_FR_INVALID through this
  // member.
  DWARF_FORM_RULE Rule;   // how its bytes are counted
  // Has a meaning only together with Rule. A 0 does not stand for an empty value: under BLOCK it
  // selects a ULEB128 length, and under ADDR, OFFSET and REF_ADDR it says that the count comes
  // from the unit. For data16 it is 16, more than one value word of a decoded attribute can hold.
  U8 Size;                // bytes of FIXED, length bytes of BLOCK
  // Filled from the 0 or 1 of the list's last column. Among the codes up to DWARF_FORM_LAST it
  // agrees with the class STRING; the vendor forms GNU_str_index and GNU_strp_alt carry that class
  // with a 0, as they are not read.
  bool IsString;          // the value names a text the library can read
};

// The form list as rows indexed by code (dwarf_names.cpp); codes without a row keep the INVALID
// rule.
struct DWARF_FORM_ROWS {
  // The + 1 makes the highest code itself a valid index: 0x2c + 1 = 45 elements for the codes 0 to
  // 0x2c. A standard form added beyond addrx4 also needs DWARF_FORM_LAST moved, since both this
  // bound and the check in _dwarf_form_info follow that constant. Being wrapped in a struct, the
  // array can be returned and initialised as one value.
  DWARF_FORM_INFO a[DWARF_FORM_LAST + 1]; // row per code
};
// The extern is needed because a const object at namespace scope otherwise has internal linkage,
// and each source file would look for a table of its own. The table is read-only, so the inline
// functions below read it without a lock.
extern const DWARF_FORM_ROWS _dwarf_FormRows;

// The row of a form; a code outside the standard list gives the INVALID rule.
inline DWARF_FORM_INFO _dwarf_form_info(U32 Form) {
  // The bound is tested before the array is touched, because form codes come from the file and can
  // be any 32-bit number. For 0x1f01 the comparison fails and the empty braces give class NONE,
  // rule INVALID, size 0 and IsString false, the same as a gap in the table. The caller gets a
  // small copy, so there is no pointer to test for null.
  return Form <= DWARF_FORM_LAST ? _dwarf_FormRows.a[Form] : DWARF_FORM_INFO{};
}
// Tells whether the value leads to a text that the library can read, whether the text lies in
// place or is reached by an offset or an index. False for the vendor string forms, although their
// class in the list is STRING: their codes have no row, so the answer comes from the empty one.
inline bool _dwarf_form_is_string(U32 Form) {
  return _dwarf_form_info(Form).IsString;
}

// Which value a form gives, by the class column; the library's readers and the parser share
// these, and each caller picks the classes it takes from them.
// The constants read as signed numbers.
inline bool _dwarf_form_is_signed_const(U32 Form) {
  // Compares the codes themselves, since the class CONSTANT does not record a sign. The answer
  // decides which member of Value0 is valid: s for these two, u for the other constants. A data1
  // byte 0xff therefore reads as 255, while the sdata byte 0x7f reads as -1. A further signed form
  // has to be added here by hand, as no column of the list carries this.
  return Form == DW_FORM_sdata || Form == DW_FORM_implicit_const;
}
// A constant that the attribute record holds as a 64-bit number (all but the 16-byte one).
inline bool _dwarf_form_is_number(U32 Form) {
  // Accepts data1, data2, data4, data8, udata, sdata and implicit_const. The last two are signed,
  // so a caller that needs an unsigned number has to rule them out as well, as
  // _dwarf_form_is_unsigned does. DW_FORM_data16 is excluded because Value0 holds just its first 8
  // bytes, and using that word alone would cut the number.
  return _dwarf_form_info(Form).Class == DWARF_FC_CONSTANT && Form != DW_FORM_data16;
}
// An index into ".debug_addr" or a list offsets array; the record holds what it resolves to.
inline bool _dwarf_form_is_index(U32 Form) {
  // The row is fetched once and its class kept for both comparisons. A code outside the table has
  // class NONE here and so fails both.
  DWARF_FORM_CLASS Class = _dwarf_form_info(Form).Class;
  // What the two classes share is the layout of the decoded attribute: the index in Value0.u and
  // the resolved number in Value1.u. The strx forms are indexes too but do not belong here,
  // because they resolve to a text. An unresolved index leaves 0 in Value1.u, which by its value
  // alone looks the same as an address of 0.
  return Class == DWARF_FC_ADDRX || Class == DWARF_FC_LISTX;
}
// What dwarf_formaddr reads: an address as stored or through ".debug_addr".
inline bool _dwarf_form_is_address(U32 Form) {
  // The class is used rather than a list of codes, so addr, addrx and addrx1 to addrx4 are all
  // covered, and a new row with one of these classes would be included without a change here.
  DWARF_FORM_CLASS Class = _dwarf_form_info(Form).Class;
  // True does not say which word holds the address: it is Value0.u for DW_FORM_addr and Value1.u
  // for the index forms. List indexes are left out, since they resolve to a position in an offsets
  // array. The test is of use for DW_AT_high_pc, which may be an address or, from DWARF 4 on, a
  // constant counted from DW_AT_low_pc; for data4 the answer is false.
  return Class == DWARF_FC_ADDRESS || Class == DWARF_FC_ADDRX;
}
// What dwarf_formudata gives as stored: unsigned constants of up to 8 bytes, section offsets
// and supplementary references (the index forms it gives resolved).
inline bool _dwarf_form_is_unsigned(U32 Form) {
  // References within the unit and DW_FORM_ref_addr have classes of their own and match none of
  // the tests below, so the offset of a DIE is not passed off as a plain number.
  DWARF_FORM_CLASS Class = _dwarf_form_info(Form).Class;
  // These classes have to be accepted before the number test, which admits only CONSTANT and would
  // refuse them. Both are stored as plain unsigned offsets in Value0.u, so they can be handed out
  // unchanged.
  if (Class == DWARF_FC_SEC_OFFSET || Class == DWARF_FC_REF_SUP) return true;
  // Leaves data1, data2, data4, data8 and udata. For udata the class is CONSTANT and the code is
  // neither data16 nor a signed form, so the result is true; sdata passes the number test and is
  // stopped by the second one, and data16 is already stopped by the first. A negative sdata would
  // otherwise come out as a huge unsigned number.
  return _dwarf_form_is_number(Form) && !_dwarf_form_is_signed_const(Form);
}

// DWARF 5 unit types of a unit header.
enum DWARF_UT : U8 {
  // An ordinary unit, whose header has no fields beyond the common ones: 12 bytes in the 32-bit
  // format (length 4, version 2, unit type 1, address size 1, abbreviation offset 4). Headers of
  // versions 2 to 4 have no unit type byte, so this code cannot be read from them.
  DW_UT_compile = 0x01,
  // The header goes on after the common fields with the 8-byte type signature and the offset of
  // the type's DIE, which has the unit's offset size. In the 32-bit format that makes 12 + 8 + 4 =
  // 24 bytes before the first DIE. The signature is what a DW_FORM_ref_sig8 value is matched
  // against.
  DW_UT_type = 0x02,
  // Has the same header layout as a compile unit. Its DIEs are meant to be brought into other
  // units through DW_TAG_imported_unit, and its root DIE is a DW_TAG_partial_unit.
  DW_UT_partial = 0x03,
  // The header is followed by an 8-byte identifier that pairs the unit with its split compile
  // unit, so the first DIE starts 8 bytes later than in a compile unit: at 20 instead of 12 in the
  // 32-bit format.
  DW_UT_skeleton = 0x04,
  // The other half of a skeleton unit, with the same 8-byte identifier in its header. The two have
  // to carry equal identifiers to belong together.
  DW_UT_split_compile = 0x05,
  // Laid out like a type unit, with signature and type offset, but kept in a split file. A header
  // reader has to take the extra fields for both type codes, or it would start reading DIEs inside
  // the header.
  DW_UT_split_type = 0x06,
};

// Children flag of an abbreviation.
enum : U8 {
  // The DIE that follows in the section is then a sibling and not a child, and no null entry
  // closes a list for this one.
  DW_CHILDREN_no = 0,
  // The DIEs that follow are children until a null entry (abbreviation code 0) ends their list.
  // The flag can be set on a DIE that has no children, in which case the null entry comes at once;
  // it must still be consumed, or the nesting of everything after it is off by one level.
  DW_CHILDREN_yes = 1,
};

// Name of a code, for messages and tools: 0 with the standard name ("DW_AT_name"), -1 for a
// code that the list does not hold.
I32 _dwarf_tag_name(U32 Code, const char** psName);
// Takes the attribute's real code. A slot may hold DWARF_SLOT_ATTR_ESCAPE in its place, which is
// not in the list and gives -1, so the code of a slot is better taken through _dwarf_slot_attr
// first.
I32 _dwarf_attr_name(U32 Code, const char** psName);
// Having a name does not make a form readable: the vendor forms are in the list, so 0x1f21 is
// named DW_FORM_GNU_strp_alt although its rule is INVALID. Whether a value can be read is answered
// by the Rule of _dwarf_form_info and not by this result.
I32 _dwarf_form_name(U32 Code, const char** psName);
// Each register and literal operation has a name of its own, with the number as part of it, so
// 0x77 gives DW_OP_breg7. A GNU operation and its later standard counterpart are separate codes
// with separate names: 0xf3 is DW_OP_GNU_entry_value and 0xa3 is DW_OP_entry_value.
I32 _dwarf_op_name(U32 Code, const char** psName);
