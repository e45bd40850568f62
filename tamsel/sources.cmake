velisk_sources(
  PURE tamsel_compare_rules.cpp tamsel_extras_rules.cpp tamsel_job_rules.cpp tamsel_languages.cpp tamsel_about_rules.cpp
  WIN tamsel_about.cpp tamsel_extras.cpp tamsel_job.cpp tamsel_launch.cpp tamsel_main.cpp tamsel_startup.cpp
      tamsel_window.cpp)
