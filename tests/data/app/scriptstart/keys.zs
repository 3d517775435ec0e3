# Keys go through the main frame's accelerators before the score window sees them, as in the
# program: Ctrl+C copies the selected C4 (57634, not the transport's record, 2500) and Ctrl+V
# pastes it at the insertion point, the start of bar 1 (57637): bar 1 then holds C4 (60) at 0.
new 1
note 0 0 0 3 -6m60
note 0 0 480 3 -4m64
window
select note 0 0 0
press ctrl+c
at 1
press ctrl+v
print heads 0 1 0
