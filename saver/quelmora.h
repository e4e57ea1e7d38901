#pragma once

#include <array>
#include <cstdint>

#include "platform/model/form.h"
#include "platform/model/form_design.h"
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
  void ControlEvent(Control& control, std::string_view event) override;
  // Another window took the keyboard (nothing grabs it on Wayland): the
  // saver no longer has the screen, and ends as at a stir.
  void Form_Deactivate() override;
  void TimerTick(Timer& /*timer*/) override { Timer1_Timer(); }

  void Timer1_Timer();
  // Stage 0: shrinks the centre picture by 0.9; under 100 twips wide, stage 1 next.
  void saverT0();
  // Stage 1: grows it by 1.1; wider than a fifth of the screen, the grid is
  // reset and the satellites start (stage 2).
  void saverT1();
  // Stages 2, 8, 3, 9, 4, 10, 5, 11: each shows one satellite on a grid point
  // around the centre and shrinks the centre picture by 0.8. In order: slot 1
  // top left (next 8), slot 6 top (next 3), slot 2 top right (next 9), slot 7
  // right (next 4), slot 3 bottom right (next 10), slot 8 bottom (next 5),
  // slot 4 bottom left (next 11), slot 9 left (next 6).
  void saverT2();
  void saverT7();
  void saverT3();
  void saverT8();
  void saverT4();
  void saverT9();
  void saverT5();
  void saverT10();
  // Stages 6 and 7: the square; the built-in picture replaces the centre one
  // and slots 1 to 4 sit on the corners of the current grid (out to the edge
  // in 6, back in 7, then stage 12).
  void saverT6();
  // Stages 12 and 13: the cross; slots 6 to 9 on the arms (out in 12, back
  // in 13); after the second pass the centre picture returns and stage 14
  // (the scatter) follows, otherwise the square again (stage 6).
  void saverT11();
  // Stage 14: all ten slots jump to random places once a second; after 20
  // jumps, stage 100.
  void saverT12();
  // Stage 100: hides the satellites and starts the cycle again (stage 0).
  void saverT100();
  void disp_pictuer();
  void centre_pos(double w, double h);
  void grid_pos(double gx, double gy);
  void move_slot(int i);
  void do_timer(const std::int16_t& force);
  // A click on a picture is a stir like a click on the bare screen.
  void Image1_Click(std::int16_t index);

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
