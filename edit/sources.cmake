velisk_sources(
  PURE edit_auto_rules.cpp effect_fusion_math.cpp effect_local_tone.cpp edit_paste_rules.cpp edit_resize_rules.cpp edit_settings_rules.cpp edit_undo_stack.cpp
  WIN edit_auto_adjust.cpp edit_commands.cpp effect_fusion.cpp edit_draw_pending.cpp edit_paste.cpp edit_resize.cpp edit_settings.cpp
      edit_undo.cpp)
