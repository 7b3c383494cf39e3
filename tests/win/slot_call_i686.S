/* uint32_t call_slot_checked(void* self, uint32_t slot, const uint32_t* args,
 *                            uint32_t count, int32_t* stack_delta,
 *                            float* float_result)
 * Calls virtual slot `slot` of `self` as a thiscall with `count` 32-bit
 * arguments and reports how far the callee left the stack pointer from where
 * a callee that pops exactly `count` arguments would leave it (0). With
 * float_result not null the callee returns a float on the x87 stack, which
 * is popped into it. */
    .text
    .globl _call_slot_checked
_call_slot_checked:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, %edi
    movl 16(%ebp), %esi
    movl 20(%ebp), %ecx
1:
    testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:
    movl 8(%ebp), %ecx
    movl (%ecx), %eax
    movl 12(%ebp), %edx
    call *(%eax,%edx,4)
    movl 28(%ebp), %edx
    testl %edx, %edx
    jz 3f
    fstps (%edx)
3:
    movl %esp, %ebx
    subl %edi, %ebx
    movl %edi, %esp
    movl 24(%ebp), %edx
    movl %ebx, (%edx)
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
