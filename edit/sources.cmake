velisk_sources(
  PURE edit_auto_rules.cpp edit_draw_pixels.cpp effect_filters.cpp effect_fusion_math.cpp effect_helpers.cpp
       effect_kernels.cpp effect_local_tone.cpp effect_place_rules.cpp effect_table.cpp effect_tones.cpp effect_warps.cpp
       edit_paste_rules.cpp edit_resize_rules.cpp edit_settings_rules.cpp edit_undo_stack.cpp
  WIN edit_auto_adjust.cpp effect_dialog.cpp effect_fusion.cpp edit_commands.cpp edit_draw_state.cpp edit_paint_panel.cpp
      edit_text_render.cpp edit_text_tool.cpp edit_paste.cpp edit_resize.cpp edit_settings.cpp
      edit_undo.cpp)
