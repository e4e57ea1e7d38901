#pragma once

#include <array>
#include <cstdint>

#include "platform/form.h"
#include "platform/form_design.h"
#include "platform/runtime.h"
#include "saver/saver_state.h"

namespace quelmora {

// The designed properties of the saver form.
const FormDesign& QuelmoraDesign();

// The saver form's code: the load handler, the tick-driven stages, the
// placement helpers and the exit watch. All state lives in ProgramState.
class Quelmora final : public FormEvents {
 public:
  Quelmora(Runtime& runtime, ProgramState& state) : runtime_(runtime), s_(state) {}

  void Form_Load() override;
  void Form_Click() override;
  void Form_KeyDown(std::int16_t key_code, std::int16_t shift) override;
  void TimerTick(Timer& /*timer*/) override { Timer1_Timer(); }

  void Timer1_Timer();
  void saverT0();
  void saverT1();
  void saverT2();
  void saverT3();
  void saverT4();
  void saverT5();
  void saverT6();
  void saverT7();
  void saverT8();
  void saverT9();
  void saverT10();
  void saverT11();
  void saverT12();
  void saverT100();
  void disp_pictuer();
  void centre_pos(double w, double h);
  void grid_pos(double gx, double gy);
  void move_slot(int i);
  void do_timer(const std::int16_t& force);

  Image& slot(int i) const { return *slots_[static_cast<std::size_t>(i)]; }

 private:
  // The last step of every stage procedure and of disp_pictuer.
  void exit_check();
  // Steps shared by the eight satellite placements: place `slot_index` at the
  // grid point, make it visible, shrink the centre picture and redraw it.
  void place_satellite(int slot_index, std::int16_t column, std::int16_t row,
                       std::int16_t next_stage);
  void use_builtin_picture();
  void take_centre_size();

  Runtime& runtime_;
  ProgramState& s_;
  std::array<Image*, 10> slots_{};
  Timer* timer1_ = nullptr;
};

}  // namespace quelmora
